<?php
// The single values of a table (site 0), as the settings schema describes
// its type, changed together through one batch. A batch carries numbers and
// texts at the top level; the rest is shown as stored.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Form;
use QzWeb\Kind;
use QzWeb\PropertyXml;
use QzWeb\PSet;
use QzWeb\Request;
use QzWeb\Schema;
use QzWeb\SettFailure;
use QzWeb\SettingsForm;
use QzWeb\SettingsFormView;
use QzWeb\SettingsInput;
use QzWeb\View;
use QzWeb\WebSession;

use function QzWeb\h;

final class Values
{
    private const DEFAULT_TABLE = 'system-settings';

    // The type's keys, with what a batch cannot carry turned into values only shown.
    private static function form(int $table): SettingsForm
    {
        $type = (new Kind($table))->objectType();
        $keys = [];
        foreach (Schema::get()->keysOfType($type ?? -1) as $key) {
            if (SettingsForm::role($key) !== 'value' || !in_array($key['type'], ['ui4', 'string'], true)) {
                $key['kind'] = 'shown';
            }
            $keys[] = $key;
        }
        return new SettingsForm(Schema::get(), $keys);
    }

    private static function table(): int
    {
        if (isset($_GET['t'])) {
            return Request::uint($_GET, 't');
        }
        foreach (Schema::get()->tablesOfKind('values') as $number => $table) {
            if ($table['name'] === self::DEFAULT_TABLE) {
                return $number;
            }
        }
        return array_key_first(Kind::valueTables()) ?? 0;
    }

    public static function page(?array $sent = null, array $errors = [], string $problem = '', int $status = 200): void
    {
        $table = self::table();
        $session = App::session();
        $stored = PropertyXml::parseOrNull($session->tableData($table, 0)) ?? new PSet();
        $form = self::form($table);
        $state = $form->storedState($stored);
        $view = new SettingsFormView($form, $sent ?? $state, $state, $stored, $errors, true, $sent !== null);
        $tables = '';
        foreach (Kind::valueTables() as $number => $title) {
            $tables .= '<option value="' . h($number) . '"' . ($number === $table ? ' selected' : '') . '>' . h("$number $title") . '</option>';
        }
        $newKey = $sent !== null && is_string($_POST['newkey'] ?? null) ? $_POST['newkey'] : '';
        $newValue = $sent !== null && is_string($_POST['newvalue'] ?? null) ? $_POST['newvalue'] : '';
        $body = $problem . '<form method="get" class="inline"><input type="hidden" name="p" value="values">'
            . '<label>Table <select name="t">' . $tables . '</select></label><button type="submit">Show</button></form>'
            . '<p class="legend">Values of site 0. Values in grey are not stored; their default applies. Changed values are '
            . 'committed together in one batch; a value set back to its default is removed from the store.</p>'
            . View::form(View::url('values', ['t' => $table]),
                '<button type="submit" class="enter-saves" tabindex="-1" aria-hidden="true"></button>'
                . '<table class="settings form"><thead><tr><th>Setting</th><th>Value</th><th>Default</th></tr></thead><tbody>'
                . $view->rows() . '</tbody></table>' . LegacyObjectForm::others($stored, $form->keys)
                . '<fieldset><legend>Another value</legend><label>Key <input name="newkey" maxlength="64" pattern="[A-Za-z0-9_]+" value="'
                . h($newKey) . '"></label>'
                . '<label>Type <select name="newtype"><option value="ui4">number (ui4)</option><option value="string"'
                . (($_POST['newtype'] ?? '') === 'string' && $sent !== null ? ' selected' : '') . '>text</option></select></label>'
                . '<label>Value <input name="newvalue" value="' . h($newValue) . '"></label></fieldset>'
                . '<div class="save-bar"><button type="submit">Commit batch</button></div>', ' class="object"');
        View::send($status, (Kind::valueTables()[$table] ?? "Table $table") . " (table $table): single values", $body);
    }

    public static function post(): void
    {
        $table = Request::uint($_GET, 't');
        $session = App::session();
        $form = self::form($table);
        $stored = $form->storedState(PropertyXml::parseOrNull($session->tableData($table, 0)) ?? new PSet());
        [$sent, $errors] = (new SettingsInput($form))->sentState($stored, is_array($_POST['v'] ?? null) ? $_POST['v'] : [], [], []);
        $jobs = [];
        foreach ($form->keys as $key) {
            $name = $key['key'];
            if (SettingsForm::role($key) !== 'value' || !array_key_exists($name, $sent)
                || Form::sameValue($key['type'], $sent[$name], $stored[$name])) {
                continue;
            }
            $jobs[] = ['kind' => $key['type'] === 'ui4' ? 'int' : 'str', 'table' => $table, 'key' => $name,
                'default' => SettingsForm::defaultText($key) !== '' ? SettingsForm::defaultText($key) : ($key['type'] === 'ui4' ? '0' : ''),
                'value' => $sent[$name], 'site' => 0];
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
            self::page($sent, $errors, $list . '</ul></section>', 422);
            return;
        }
        if (!$jobs) {
            WebSession::flash('notice', 'Nothing was changed.');
        } else {
            try {
                $session->commitBatch($jobs);
            } catch (SettFailure $failure) {
                self::page($sent, [], View::failure('The batch was not committed', $failure), 502);
                return;
            }
            WebSession::flash('ok', 'Committed ' . count($jobs) . ' change(s) in one batch.');
        }
        App::redirect(View::url('values', ['t' => $table]));
    }
}
