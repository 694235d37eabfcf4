<?php
// What a list page asks for: a search text, a filter on one settings value
// (or on the kind of a published resource), the sort, and the page. Read
// from the query string with every part checked; anything else falls back
// to its default, so a hand-made link cannot break the page.
declare(strict_types=1);

namespace QzWeb;

final class ListQuery
{
    public const SIZES = [25, 50, 100, 200];
    public const MAX_SEARCH = 256;

    public function __construct(
        public readonly string $search = '',
        public readonly string $key = '',     // a settings key ("MaxSessions", "Mail/Host") or ''
        public readonly string $value = '',   // the value it must have; '' with a key: just show the key
        public readonly int $kind = 0,        // published resources: only this kind (0 all)
        public readonly string $sort = 'id',  // 'id', 'name', 'value' (the key's value), 'order' (tree order)
        public readonly bool $descending = false,
        public readonly int $page = 1,
        public readonly int $size = 50
    ) {
    }

    /** @param list<string> $sorts the sorts this list offers; the first is the default */
    public static function fromRequest(array $get, array $sorts = ['id', 'name', 'value']): self
    {
        $text = static function (string $name, int $max) use ($get): string {
            $value = $get[$name] ?? '';
            if (!is_string($value) || strlen($value) > $max || !preg_match('//u', $value)
                || preg_match('/[\x00-\x1F\x7F]/', $value)) {
                return '';
            }
            return trim($value);
        };
        $number = static function (string $name, int $default, int $max) use ($get): int {
            $value = $get[$name] ?? '';
            return is_string($value) && preg_match('/^\d{1,9}$/', $value) ? min((int)$value, $max) : $default;
        };
        $key = $text('key', 200);
        if ($key !== '' && !preg_match('~^[A-Za-z0-9_]{1,64}(?:/[A-Za-z0-9_]{1,64}){0,7}$~', $key)) {
            $key = '';
        }
        $sort = $text('sort', 10);
        if (!in_array($sort, $sorts, true) || ($sort === 'value' && $key === '')) {
            $sort = $sorts[0];
        }
        $size = $number('size', 50, 1000);
        return new self(
            $text('q', self::MAX_SEARCH),
            $key,
            $key === '' ? '' : $text('value', 1024),
            $number('kind', 0, 99),
            $sort,
            ($get['dir'] ?? '') === 'desc',
            max(1, $number('page', 1, 1000000000)),
            in_array($size, self::SIZES, true) ? $size : 50
        );
    }

    // The query string of this query with some parts changed; defaults are left out.
    public function params(array $changes = []): array
    {
        $all = array_merge([
            'q' => $this->search, 'key' => $this->key, 'value' => $this->value, 'kind' => $this->kind,
            'sort' => $this->sort, 'dir' => $this->descending ? 'desc' : '', 'page' => $this->page,
            'size' => $this->size,
        ], $changes);
        $defaults = ['q' => '', 'key' => '', 'value' => '', 'kind' => 0, 'dir' => '', 'page' => 1, 'size' => 50];
        return array_filter($all, fn($v, $k) => !array_key_exists($k, $defaults) || $defaults[$k] !== $v,
            ARRAY_FILTER_USE_BOTH);
    }

    public function filtering(): bool
    {
        return $this->search !== '' || ($this->key !== '' && $this->value !== '') || $this->kind !== 0;
    }

    // For the worker's channel.
    public function toArray(): array
    {
        return get_object_vars($this);
    }

    public static function fromArray(array $a): self
    {
        return new self((string)($a['search'] ?? ''), (string)($a['key'] ?? ''), (string)($a['value'] ?? ''),
            (int)($a['kind'] ?? 0), (string)($a['sort'] ?? 'id'), (bool)($a['descending'] ?? false),
            max(1, (int)($a['page'] ?? 1)), max(1, min(1000, (int)($a['size'] ?? 50))));
    }
}
