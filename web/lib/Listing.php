<?php
// Search, filter, sort and one page of a list, done where the whole list
// is (the worker), so that only the page travels and is rendered.
declare(strict_types=1);

namespace QzWeb;

final class Listing
{
    /**
     * @param list<array{id: int, name: string}> $rows each may also carry
     *   'value' (the asked key's value, null when it has none), 'kind' and 'order'
     * @return array{total: int, matched: int, page: int, pages: int, rows: list<array>}
     */
    public static function apply(array $rows, ListQuery $query): array
    {
        $total = count($rows);
        if ($query->search !== '') {
            $pattern = '/' . preg_quote($query->search, '/') . '/iu';
            $id = ctype_digit($query->search) ? (int)$query->search : -1;
            $rows = array_filter($rows, fn(array $r) => $r['id'] === $id || preg_match($pattern, $r['name']) === 1);
        }
        if ($query->kind !== 0) {
            $rows = array_filter($rows, fn(array $r) => ($r['kind'] ?? 0) === $query->kind);
        }
        if ($query->key !== '' && $query->value !== '') {
            $rows = array_filter($rows, fn(array $r) => self::sameValue($r['value'] ?? null, $query->value));
        }
        $rows = array_values($rows);
        // Sorted through columns of keys (array_multisort), not a compare
        // callback: 100,000 rows take a fraction of the time.
        $ids = array_column($rows, 'id');
        $order = $query->descending ? SORT_DESC : SORT_ASC;
        switch ($query->sort) {
            case 'name':
                $keys = array_column($rows, 'name');
                array_multisort($keys, $order, SORT_NATURAL | SORT_FLAG_CASE, $ids, SORT_ASC, SORT_NUMERIC, $rows);
                break;
            case 'value':
                $keys = array_map(fn(array $r) => self::sortKey($r['value'] ?? null), $rows);
                array_multisort($keys, $order, SORT_STRING, $ids, SORT_ASC, SORT_NUMERIC, $rows);
                break;
            case 'order':
                $keys = array_map(fn(array $r) => $r['order'] ?? 0, $rows);
                array_multisort($keys, $order, SORT_NUMERIC, $ids, SORT_ASC, SORT_NUMERIC, $rows);
                break;
            default:
                array_multisort($ids, $order, SORT_NUMERIC, $rows);
        }
        $matched = count($rows);
        $pages = max(1, intdiv($matched + $query->size - 1, $query->size));
        $page = min($query->page, $pages);
        return ['total' => $total, 'matched' => $matched, 'page' => $page, 'pages' => $pages,
                'rows' => array_slice($rows, ($page - 1) * $query->size, $query->size)];
    }

    // A stored value against what the filter asks: numbers by value, text
    // without regard to case.
    public static function sameValue(?string $stored, string $wanted): bool
    {
        if ($stored === null) {
            return false;
        }
        $stored = trim($stored);
        $wanted = trim($wanted);
        if (preg_match('/^-?\d+$/', $stored) && preg_match('/^-?\d+$/', $wanted)) {
            return self::number($stored) === self::number($wanted);
        }
        return preg_match('/^' . preg_quote($wanted, '/') . '$/iu', $stored) === 1;
    }

    private static function number(string $text): string
    {
        $negative = $text[0] === '-';
        $digits = ltrim($negative ? substr($text, 1) : $text, '0');
        return $digits === '' ? '0' : ($negative ? '-' : '') . $digits;
    }

    // A value's place in a sort, as text that sorts byte by byte: numbers
    // by value before text (without regard to case), values missing last.
    public static function sortKey(?string $value): string
    {
        if ($value === null) {
            return '3';
        }
        if (preg_match('/^-?\d{1,30}$/', trim($value))) {
            $number = self::number(trim($value));
            if ($number[0] === '-') {
                // Larger magnitudes first: the complement of each digit.
                $digits = substr($number, 1);
                return '0' . chr(ord('z') - strlen($digits)) . strtr($digits, '0123456789', '9876543210');
            }
            return '1' . chr(ord('a') + strlen($number)) . $number;
        }
        return '2' . strtolower($value);
    }
}
