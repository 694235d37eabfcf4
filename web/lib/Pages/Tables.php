<?php
// The home page: every table the console shows, with how much it holds.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Kind;
use QzWeb\View;

use function QzWeb\h;

final class Tables
{
    public static function page(): void
    {
        $session = App::session();
        $count = static function (int $table, string $noun) use ($session): string {
            $n = $session->count($table);
            return $n === null ? 'too many to list at once' : number_format($n) . " $noun";
        };
        $rows = [];
        foreach (Kind::objectTables() as $table => [$title]) {
            $rows[] = ['<a href="' . h(View::url('table', ['t' => $table])) . '">' . h($title) . '</a>', h($table),
                h($count($table, 'object(s)'))];
        }
        $rows[] = ['<a href="' . h(View::url('pub')) . '">Published resources</a>', h(Kind::published()),
            h($count(Kind::published(), 'resource(s)'))];
        $rows[] = ['<a href="' . h(View::url('admins')) . '">Administrators</a>', h(Kind::admins()),
            h($count(Kind::admins(), 'account(s)'))];
        $rows[] = ['<a href="' . h(View::url('icons')) . '">Icons</a>', h(Kind::icons()),
            h(count($session->enumIcons()) . ' icon(s)')];
        foreach (Kind::valueTables() as $table => $title) {
            $rows[] = ['<a href="' . h(View::url('values', ['t' => $table])) . '">' . h($title) . '</a>', h($table), 'single values'];
        }
        $body = '<p>Connected to the settings service at <code>' . h($session->dbServer()) . '</code>.</p>'
            . View::table(['Table', 'Number', 'Holds'], $rows, 'No tables.')
            . '<form method="get" class="inline"><input type="hidden" name="p" value="table">'
            . '<label>Open table number <input type="number" name="t" min="0" max="4294967295" required></label>'
            . '<button type="submit">Open</button></form>';
        View::send(200, 'Tables', $body);
    }
}
