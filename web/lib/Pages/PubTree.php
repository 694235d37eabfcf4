<?php
// The published tree, one folder at a time (with the way back up), or the
// matches of a search or a kind from the whole tree with their folders;
// sorted and paged in the worker.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Kind;
use QzWeb\ListQuery;
use QzWeb\ListView;
use QzWeb\View;

use function QzWeb\h;

final class PubTree
{
    public static function page(): void
    {
        $folder = isset($_GET['folder']) && is_string($_GET['folder']) && ctype_digit($_GET['folder'])
            && strlen($_GET['folder']) <= 10 ? (int)$_GET['folder'] : 0;
        $query = ListQuery::fromRequest($_GET, ['order', 'name', 'id']);
        $result = App::session()->listPublished($folder, $query, isset($_GET['refresh']));
        $folder = $result['folder'];
        $fixed = ['p' => 'pub'] + ($folder !== 0 ? ['folder' => $folder] : []);
        $whole = $query->filtering();

        $trail = '<a href="' . h(View::url('pub')) . '">Top</a>';
        foreach ($result['trail'] as [$id, $name]) {
            $trail .= ' › <a href="' . h(View::url('pub', ['folder' => $id])) . '">' . h($name) . '</a>';
        }
        if ($folder !== 0) {
            $trail .= ' › <strong>' . h($result['folderName']) . '</strong>';
        }
        $html = '<nav class="trail" aria-label="Folder">' . $trail . '</nav>'
            . ListView::searchBar($fixed, $query, [], Kind::pubKinds())
            . ($whole ? '<p class="note">Matches from the whole tree.</p>' : '')
            . ListView::summary($result, $query, 'published resources');
        $rows = '';
        foreach ($result['rows'] as $row) {
            $url = h(View::url('obj', ['t' => Kind::published(), 'id' => $row['id']]));
            $name = '<a class="object-name" href="' . $url . '">' . h($row['name']) . '</a>';
            if (!in_array($row['kind'], Kind::pubLeafKinds(), true)) {
                $name .= ' <a class="open-folder" href="' . h(View::url('pub', ['folder' => $row['id']])) . '">(open)</a>';
            }
            $where = '';
            if ($whole) {
                $where = '<td class="where">' . h(implode(' › ', array_map(fn($step) => $step[1], $row['trail'])) ?: 'Top') . '</td>';
            }
            $rows .= '<tr><td><a href="' . $url . '">' . h($row['id']) . '</a></td><td>' . $name . '</td>'
                . '<td>' . h(Kind::pubKinds()[$row['kind']] ?? '?') . '</td>' . $where
                . '<td>' . ($row['icon'] ? h($row['icon']) : '') . '</td></tr>';
        }
        if ($rows !== '') {
            $html .= '<table class="list pub"><thead><tr>'
                . '<th scope="col">' . ListView::sortHeader('ID', 'id', $fixed, $query) . '</th>'
                . '<th scope="col">' . ListView::sortHeader('Name', 'name', $fixed, $query) . '</th>'
                . '<th scope="col">Kind</th>' . ($whole ? '<th scope="col">Folder</th>' : '')
                . '<th scope="col">Icon</th></tr></thead><tbody>' . $rows . '</tbody></table>';
        }
        $html .= ListView::pager($result, $fixed, $query)
            . '<p class="actions">' . ($query->sort !== 'order' ? '<a href="' . h(ListView::url($fixed, $query, ['sort' => 'order', 'dir' => ''])) . '">In tree order</a> · ' : '')
            . '<a href="' . h(ListView::url($fixed, $query, ['refresh' => 1])) . '">List again</a></p>';

        $kinds = '';
        foreach (Kind::pubKinds() as $number => $label) {
            $kinds .= '<option value="' . h($number) . '"' . ($number === Kind::pubKindNamed('application') ? ' selected' : '') . '>' . h($label) . '</option>';
        }
        $places = '<option value="0">top of the tree</option>';
        foreach ($result['containers'] as [$id, $label]) {
            $places .= '<option value="' . h($id) . '"' . ($id === $folder ? ' selected' : '') . '>'
                . str_replace(' ', '&nbsp;', h($label)) . '</option>';
        }
        $html .= '<h2>New published resource</h2>'
            . View::form(View::url('create', ['t' => Kind::published()]),
                '<label>Kind <select name="kind">' . $kinds . '</select></label>'
                . '<label>In <select name="parent">' . $places . '</select></label>'
                . '<label>Name <input name="name" required maxlength="256"></label>'
                . '<button type="submit">Create from defaults</button>', ' class="inline create"');
        View::send(200, 'Published resources (table ' . Kind::published() . ')', $html);
    }
}
