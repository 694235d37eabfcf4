<?php
// The parts of a list page: the search and filter bar (a plain GET form),
// headers that sort, the line that says what is shown, and the pager.
declare(strict_types=1);

namespace QzWeb;

final class ListView
{
    /**
     * @param array $fixed parameters every link of this list keeps (page, table)
     * @param array<string, string> $keys settings keys to filter by, key => label; empty: no value filter
     * @param array<int, string> $kinds kinds to filter by; empty: none
     */
    public static function searchBar(array $fixed, ListQuery $query, array $keys = [], array $kinds = []): string
    {
        $html = '<form method="get" class="search" role="search">';
        foreach ($fixed as $name => $value) {
            $html .= '<input type="hidden" name="' . h($name) . '" value="' . h($value) . '">';
        }
        $html .= '<label>Search <input type="search" name="q" value="' . h($query->search) . '" maxlength="'
            . ListQuery::MAX_SEARCH . '" placeholder="name or id"></label>';
        if ($kinds) {
            $options = '<option value="0">every kind</option>';
            foreach ($kinds as $kind => $label) {
                $options .= '<option value="' . h($kind) . '"' . ($kind === $query->kind ? ' selected' : '') . '>' . h($label) . '</option>';
            }
            $html .= '<label>Kind <select name="kind">' . $options . '</select></label>';
        }
        if ($keys) {
            $options = '<option value="">(no setting)</option>';
            foreach ($keys as $key => $label) {
                $options .= '<option value="' . h($key) . '"' . ($key === $query->key ? ' selected' : '') . '>' . h($label) . '</option>';
            }
            $html .= '<label>Setting <select name="key">' . $options . '</select></label>'
                . '<label>is <input name="value" value="' . h($query->value) . '" size="12" placeholder="any value"></label>';
        }
        $sizes = '';
        foreach (ListQuery::SIZES as $size) {
            $sizes .= '<option value="' . $size . '"' . ($size === $query->size ? ' selected' : '') . '>' . $size . '</option>';
        }
        $html .= '<label>Per page <select name="size">' . $sizes . '</select></label>';
        if ($query->sort !== 'id') {
            $html .= '<input type="hidden" name="sort" value="' . h($query->sort) . '">';
        }
        if ($query->descending) {
            $html .= '<input type="hidden" name="dir" value="desc">';
        }
        $html .= '<button type="submit">Show</button>';
        if ($query->filtering() || $query->key !== '') {
            $html .= ' <a href="' . h(self::url($fixed, new ListQuery(size: $query->size))) . '">Clear</a>';
        }
        return $html . '</form>';
    }

    // A column header that sorts by it, and turns the order round when it already does.
    public static function sortHeader(string $label, string $sort, array $fixed, ListQuery $query): string
    {
        $active = $query->sort === $sort;
        $descending = $active && !$query->descending;
        $mark = $active ? ($query->descending ? ' ▼' : ' ▲') : '';
        $url = View::url($fixed['p'], array_diff_key($fixed, ['p' => 1])
            + $query->params(['sort' => $sort, 'dir' => $descending ? 'desc' : '', 'page' => 1]));
        return '<a class="sort' . ($active ? ' active' : '') . '" href="' . h($url) . '"'
            . ($active ? ' aria-sort="' . ($query->descending ? 'descending' : 'ascending') . '"' : '') . '>'
            . h($label) . $mark . '</a>';
    }

    // "Showing 51–100 of 1,000 matches (of 2,000)" and when they were listed.
    public static function summary(array $result, ListQuery $query, string $noun): string
    {
        $first = ($result['page'] - 1) * $query->size + 1;
        $last = $first + count($result['rows']) - 1;
        $text = $result['matched'] === 0
            ? ($query->filtering() ? "No $noun match." : "No $noun.")
            : 'Showing ' . number_format($first) . '–' . number_format($last) . ' of ' . number_format($result['matched'])
                . ($query->filtering() ? ' matching (of ' . number_format($result['total']) . ')' : '');
        $asOf = isset($result['asOf']) ? ' <span class="note">Listed at ' . h(date('H:i:s', (int)$result['asOf'])) . '.</span>' : '';
        return '<p class="summary" role="status">' . h($text) . $asOf . '</p>';
    }

    public static function pager(array $result, array $fixed, ListQuery $query): string
    {
        $pages = $result['pages'];
        if ($pages <= 1) {
            return '';
        }
        $page = $result['page'];
        $link = fn(int $to, string $label, string $rel = '') => $to === $page
            ? '<li><span aria-current="page">' . h($label) . '</span></li>'
            : '<li><a href="' . h(self::url($fixed, $query, ['page' => $to])) . '"' . ($rel !== '' ? " rel=\"$rel\"" : '')
                . '>' . h($label) . '</a></li>';
        $html = '<nav class="pager" aria-label="Pages"><ul>';
        if ($page > 1) {
            $html .= $link(1, '« First') . $link($page - 1, '‹ Previous', 'prev');
        }
        $from = max(1, $page - 3);
        $to = min($pages, $page + 3);
        for ($n = $from; $n <= $to; ++$n) {
            $html .= $link($n, (string)$n);
        }
        if ($page < $pages) {
            $html .= $link($page + 1, 'Next ›', 'next') . $link($pages, 'Last »');
        }
        $html .= '</ul><span class="note">Page ' . number_format($page) . ' of ' . number_format($pages) . '</span></nav>';
        return $html;
    }

    public static function url(array $fixed, ListQuery $query, array $changes = []): string
    {
        return View::url($fixed['p'], array_diff_key($fixed, ['p' => 1]) + $query->params($changes));
    }
}
