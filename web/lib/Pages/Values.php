<?php
// The single values of a table (site 0), changed together through one batch.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Field;
use QzWeb\Form;
use QzWeb\FormView;
use QzWeb\Kind;
use QzWeb\PropertyXml;
use QzWeb\PSet;
use QzWeb\RemoteSession;
use QzWeb\Request;
use QzWeb\SettFailure;
use QzWeb\View;
use QzWeb\WebSession;

use function QzWeb\h;

final class Values
{
    private const DEFAULT_TABLE = 26;

    /** @return array{0: ?PSet, 1: ?PSet} stored values, defaults */
    private static function sets(RemoteSession $session, int $table): array
    {
        $stored = PropertyXml::parseOrNull($session->tableData($table, 0)) ?? new PSet();
        $defaults = null;
        if (isset(Kind::VALUE_TABLES[$table])) {
            $defaults = PropertyXml::parseOrNull($session->defaultXml($table));
        }
        return [$stored, $defaults];
    }

    // The single values a batch can set: numbers and texts at the top level.
    private static function fields(?PSet $stored, ?PSet $defaults): array
    {
        return array_values(array_filter(Form::build($stored, $defaults),
            fn($item) => $item instanceof Field && in_array($item->type, ['ui4', 'string'], true)));
    }

    public static function page(array $input = [], array $errors = [], string $problem = '', int $status = 200): void
    {
        $table = isset($_GET['t']) ? Request::uint($_GET, 't') : self::DEFAULT_TABLE;
        $session = App::session();
        [$stored, $defaults] = self::sets($session, $table);
        $fields = self::fields($stored, $defaults);
        $tables = '';
        foreach (Kind::VALUE_TABLES as $number => $title) {
            $tables .= '<option value="' . h($number) . '"' . ($number === $table ? ' selected' : '') . '>' . h("$number $title") . '</option>';
        }
        $body = $problem . '<form method="get" class="inline"><input type="hidden" name="p" value="values">'
            . '<label>Table <select name="t">' . $tables . '</select></label><button type="submit">Show</button></form>'
            . '<p class="legend">Values of site 0. Values in grey are not stored; their default applies. Changed values are '
            . 'committed together in one batch; a value set back to its default is removed from the store.</p>'
            . View::form(View::url('values', ['t' => $table]),
                '<table class="settings"><thead><tr><th>Key</th><th>Type</th><th>Value</th><th>Default</th></tr></thead><tbody>'
                . FormView::rows($fields, $input, $errors, true, $input !== [])
                . '</tbody></table>'
                . '<fieldset><legend>Another value</legend><label>Key <input name="newkey" maxlength="64" pattern="[A-Za-z0-9_]+"></label>'
                . '<label>Type <select name="newtype"><option value="ui4">number (ui4)</option><option value="string">text</option></select></label>'
                . '<label>Value <input name="newvalue"></label></fieldset>'
                . '<div class="save-bar"><button type="submit">Commit batch</button></div>', ' class="object"');
        View::send($status, (Kind::VALUE_TABLES[$table] ?? "Table $table") . " (table $table): single values", $body);
    }

    public static function post(): void
    {
        $table = Request::uint($_GET, 't');
        $input = is_array($_POST['v'] ?? null) ? $_POST['v'] : [];
        $session = App::session();
        [$stored, $defaults] = self::sets($session, $table);
        $fields = self::fields($stored, $defaults);
        [$changes, $errors] = Form::collect($fields, $input);
        $jobs = [];
        foreach ($changes as [$field, $value]) {
            $jobs[] = ['kind' => $field->type === 'ui4' ? 'int' : 'str', 'table' => $table, 'key' => $field->name(),
                'default' => $field->default ?? ($field->type === 'ui4' ? '0' : ''), 'value' => $value, 'site' => 0];
        }
        $newKey = is_string($_POST['newkey'] ?? null) ? trim($_POST['newkey']) : '';
        if ($newKey !== '') {
            $type = ($_POST['newtype'] ?? '') === 'string' ? 'string' : 'ui4';
            [$value, $error] = Form::validate($type, is_string($_POST['newvalue'] ?? null) ? $_POST['newvalue'] : '');
            if (!preg_match('/^[A-Za-z0-9_]{1,64}$/', $newKey)) {
                $errors['newkey'] = 'The key must be 1 to 64 letters, digits or underscores.';
            } elseif ($error !== null) {
                $errors['newvalue'] = "$newKey $error";
            } else {
                $jobs[] = ['kind' => $type === 'ui4' ? 'int' : 'str', 'table' => $table, 'key' => $newKey,
                    'default' => $type === 'ui4' ? '0' : '', 'value' => $value, 'site' => 0];
            }
        }
        if ($errors) {
            $list = '<section class="error" role="alert"><h2>Nothing committed: some values are not valid</h2><ul>';
            foreach ($errors as $error) {
                $list .= '<li>' . h($error) . '</li>';
            }
            self::page($input, $errors, $list . '</ul></section>', 422);
            return;
        }
        if (!$jobs) {
            WebSession::flash('notice', 'Nothing was changed.');
        } else {
            try {
                $session->commitBatch($jobs);
            } catch (SettFailure $failure) {
                self::page($input, [], View::failure('The batch was not committed', $failure), 502);
                return;
            }
            WebSession::flash('ok', 'Committed ' . count($jobs) . ' change(s) in one batch.');
        }
        App::redirect(View::url('values', ['t' => $table]));
    }
}
