<?php
// A table's objects, and the administrator accounts: searched, filtered by
// a settings value, sorted and paged in the worker; only the page is sent.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Codes;
use QzWeb\Kind;
use QzWeb\ListQuery;
use QzWeb\ListView;
use QzWeb\Request;
use QzWeb\SettFailure;
use QzWeb\View;

use function QzWeb\h;

final class ObjectList
{
    public static function page(): void
    {
        $table = Request::uint($_GET, 't');
        if (in_array($table, [Kind::published(), Kind::admins(), Kind::icons()], true)) {
            App::redirect((new Kind($table))->listUrl());
            return;
        }
        $kind = new Kind($table);
        $create = '';
        if ($kind->creatable()) {
            $create = '<h2>New ' . h($kind->label()) . '</h2>'
                . View::form(View::url('create', ['t' => $table]),
                    '<label>Name <input name="name" required maxlength="256"></label>'
                    . '<button type="submit">Create from defaults</button>', ' class="inline create"');
        }
        self::show($kind, ['p' => 'table', 't' => $table], ['Name'], $create);
    }

    public static function admins(): void
    {
        $create = '<h2>New administrator</h2>'
            . View::form(View::url('create', ['t' => Kind::admins()]),
                '<label>User <input name="name" required maxlength="256"></label>'
                . '<label>SID <input name="sid" maxlength="256"></label>'
                . '<button type="submit">Create from defaults</button>', ' class="inline create"');
        self::show(new Kind(Kind::admins()), ['p' => 'admins'], ['User', 'SID'], $create);
    }

    /** @param list<string> $columns headers after the id: the name's, then the SID's for administrators */
    private static function show(Kind $kind, array $fixed, array $columns, string $create): void
    {
        $session = App::session();
        $query = ListQuery::fromRequest($_GET);
        $keys = $kind->filterKeys();
        $title = $kind->listTitle() . " (table {$kind->table})";
        $bar = ListView::searchBar($fixed, $query, $keys);
        try {
            $result = $session->listObjects($kind->table, $query, isset($_GET['refresh']));
        } catch (SettFailure $failure) {
            if (!in_array($failure->errorCode, [Codes::SERVICE_TOO_LARGE, Codes::REPLY_TOO_LARGE], true)) {
                throw $failure;
            }
            View::send(200, $title, View::failure('This table cannot be listed', $failure)
                . '<form method="get" class="inline"><input type="hidden" name="p" value="obj">'
                . '<input type="hidden" name="t" value="' . h($kind->table) . '">'
                . '<label>Open the object with id <input type="number" name="id" min="0" max="4294967295" required></label>'
                . '<button type="submit">Open</button></form>' . $create);
            return;
        }
        $showValue = $query->key !== '' && $result['valuesKept'];
        $headers = '<th scope="col">' . ListView::sortHeader('ID', 'id', $fixed, $query) . '</th>'
            . '<th scope="col">' . ListView::sortHeader($columns[0], 'name', $fixed, $query) . '</th>';
        if (isset($columns[1])) {
            $headers .= '<th scope="col">' . h($columns[1]) . '</th>';
        }
        if ($showValue) {
            $headers .= '<th scope="col">' . ListView::sortHeader($keys[$query->key] ?? $query->key, 'value', $fixed, $query) . '</th>';
        }
        $body = '';
        foreach ($result['rows'] as $row) {
            $url = h(View::url('obj', ['t' => $kind->table, 'id' => $row['id']]));
            $body .= '<tr><td><a href="' . $url . '">' . h($row['id']) . '</a></td>'
                . '<td><a class="object-name" href="' . $url . '">' . h($row['name']) . '</a></td>'
                . (isset($columns[1]) ? '<td>' . h($row['sid'] ?? '') . '</td>' : '')
                . ($showValue ? '<td class="value">' . ($row['value'] === null ? '<span class="note">none</span>' : h($row['value'])) . '</td>' : '')
                . '</tr>';
        }
        $html = $bar;
        if ($query->key !== '' && !$result['valuesKept']) {
            $html .= View::notice('notice', 'This table is too large to filter or sort by a setting; search by name instead.');
        }
        $html .= ListView::summary($result, $query, 'objects')
            . ($body === '' ? '' : '<table class="list"><thead><tr>' . $headers . '</tr></thead><tbody>' . $body . '</tbody></table>')
            . ListView::pager($result, $fixed, $query)
            . '<p class="actions"><a href="' . h(ListView::url($fixed, $query, ['refresh' => 1])) . '">List again</a></p>'
            . $create;
        View::send(200, $title, $html);
    }
}
