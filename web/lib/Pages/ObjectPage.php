<?php
// One object's page: its settings as a form compared with its type's
// defaults, and its save. Opening the page locks the object for this
// session while the form is open (see SessionOps); an object another
// session holds is shown without Save and without Delete.
//
// A save is refused, and what was typed kept with what is stored beside
// it, when a value is not valid, when another session holds the lock, and
// when someone else changed the object after the form was shown.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\BadRequest;
use QzWeb\Codes;
use QzWeb\Field;
use QzWeb\Form;
use QzWeb\FormView;
use QzWeb\Kind;
use QzWeb\PropertyXml;
use QzWeb\Request;
use QzWeb\SettFailure;
use QzWeb\View;
use QzWeb\WebSession;

use function QzWeb\h;

final class ObjectPage
{
    public static function page(): void
    {
        self::show(new Kind(Request::uint($_GET, 't')), Request::uint($_GET, 'id'));
    }

    private static function baseHash(array $record): string
    {
        return hash('sha256', $record['name'] . "\0" . ($record['sid'] ?? '') . "\0" . $record['data']);
    }

    // The page; after a refused save it shows what was typed, the problems
    // or the failure, and what is stored beside what was typed.
    private static function show(Kind $kind, int $id, array $input = [], array $errors = [], string $problem = '', int $status = 200): void
    {
        $session = App::session();
        $title = ucfirst($kind->label()) . " $id";
        try {
            $opened = $session->openForm($kind->table, $id);
        } catch (SettFailure $failure) {
            View::send($failure->errorCode === Codes::SERVICE_NOT_FOUND ? 404 : 502, $title,
                $problem . View::failure('The ' . $kind->label() . ' could not be read', $failure)
                . '<p><a href="' . h($kind->listUrl()) . '">Back to the list</a></p>');
            return;
        }
        $record = $opened['record'];
        $owner = $opened['owner'];
        $data = PropertyXml::parseOrNull($record['data']);
        [$defaultsXml, $defaultsOf] = $kind->defaults($session, $data);
        $defaults = $defaultsXml === null ? null : PropertyXml::parseOrNull($defaultsXml);
        $editable = $owner === null && ($data !== null || trim($record['data']) === '');
        $refused = $input !== [] || isset($_POST['name']);

        $body = $problem;
        if ($owner !== null) {
            $body .= '<section class="lock-banner" role="alert"><strong>Locked by <span class="owner">' . h($owner)
                . '</span>.</strong> Another session is editing this ' . h($kind->label())
                . '; it cannot be changed or deleted here until that session closes it.</section>';
        }
        $meta = '<dt>Table</dt><dd>' . h($kind->table) . '</dd><dt>ID</dt><dd>' . h($id) . '</dd>';
        if ($kind->table === Kind::PUBLISHED) {
            $meta .= '<dt>Folder</dt><dd>' . h($record['parent'] === 0 ? 'top of the tree' : $record['parent'])
                . '</dd><dt>Icon</dt><dd>' . h($record['icon']) . '</dd>';
        }
        $body .= '<dl class="meta">' . $meta . '</dl>';

        $fields = self::textField('name', 'Name', $record['name'], $editable, $refused);
        if ($kind->table === Kind::ADMINS) {
            $fields .= self::textField('sid', 'SID', $record['sid'], $editable, $refused);
        }
        if ($data === null && trim($record['data']) !== '') {
            $body .= View::notice('notice', 'The stored settings are not readable settings XML; they are shown as stored and cannot be edited here.')
                . '<pre class="raw">' . h($record['data']) . '</pre>';
            $items = [];
        } else {
            $items = Form::build($data, $defaults);
            $changed = count(array_filter(Form::fields($items), fn(Field $f) => $f->differs()));
            $body .= '<p class="legend">' . ($defaults === null
                ? 'No default is known for this table, so nothing is compared.'
                : h("Compared with the defaults ($defaultsOf): $changed value(s) differ") . ' (marked <span class="mark">differs</span>). '
                    . 'Values in grey are not stored; their default applies.')
                . '</p>';
        }
        $actions = '<a href="' . h($kind->listUrl()) . '">Back to the list</a>';
        if ($owner === null) {
            $actions .= ' · <a href="' . h(View::url('delete', ['t' => $kind->table, 'id' => $id])) . '">Delete…</a>';
        }
        $saveBar = '<div class="save-bar">'
            . ($editable ? '<button type="submit" name="save" value="1">Save</button> ' : '')
            . '<span class="actions">' . $actions . '</span></div>';
        $form = '<input type="hidden" name="base" value="' . h(self::baseHash($record)) . '">' . $fields
            . '<table class="settings"><thead><tr><th>Key</th><th>Type</th><th>Value</th><th>Default</th></tr></thead><tbody>'
            . FormView::rows($items, $input, $errors, $editable, $refused) . '</tbody></table>'
            . $saveBar;
        $body .= View::form(View::url('obj', ['t' => $kind->table, 'id' => $id]), $form, ' class="object" id="object-form"');
        View::send($status, $title . ': ' . $record['name'], $body);
    }

    // The name (or SID) field; after a refused save, what was typed, with
    // the stored text beside it when they differ.
    private static function textField(string $name, string $label, string $stored, bool $editable, bool $refused): string
    {
        $typed = $refused && is_string($_POST[$name] ?? null) ? $_POST[$name] : null;
        $html = '<label class="name">' . h($label) . ' <input name="' . $name . '" maxlength="256" value="'
            . h($typed ?? $stored) . '"' . ($editable ? '' : ' disabled') . '></label>';
        if ($typed !== null && $typed !== $stored) {
            $html .= '<span class="stored-now">Stored: <span class="stored-value">' . h($stored) . '</span></span>';
        }
        return $html;
    }

    // Save: lock (the form holds it already unless it was lost), check that
    // nobody changed the object since the form was shown, update.
    public static function save(): void
    {
        $table = Request::uint($_GET, 't');
        $id = Request::uint($_GET, 'id');
        $kind = new Kind($table);
        $input = is_array($_POST['v'] ?? null) ? $_POST['v'] : [];
        $session = App::session();
        try {
            $session->lockObj($table, $id);
        } catch (SettFailure $failure) {
            self::show($kind, $id, $input, [], View::failure('Not saved', $failure),
                $failure->errorCode === Codes::LOCKED ? 409 : 502);
            return;
        }
        $record = $kind->read($session, $id);
        if (!hash_equals(self::baseHash($record), is_string($_POST['base'] ?? null) ? $_POST['base'] : '')) {
            self::show($kind, $id, $input, [], '<section class="error conflict" role="alert"><h2>Not saved</h2>'
                . '<p>Someone else changed this ' . h($kind->label()) . ' after you opened it.</p>'
                . '<p>What you typed is kept below, with what is stored now beside each value that differs. '
                . 'Save again to store your values over theirs.</p></section>', 409);
            return;
        }
        $errors = [];
        [$name, $nameError] = Form::validateText(is_string($_POST['name'] ?? null) ? $_POST['name'] : '', 256);
        if ($nameError !== null) {
            $errors['name'] = "Name $nameError";
        }
        $sid = $record['sid'] ?? '';
        if ($table === Kind::ADMINS) {
            [$sid, $sidError] = Form::validateText(is_string($_POST['sid'] ?? null) ? $_POST['sid'] : '', 256);
            if ($sidError !== null) {
                $errors['sid'] = "SID $sidError";
            }
        }
        $data = PropertyXml::parseOrNull($record['data']);
        if ($data === null && trim($record['data']) !== '') {
            throw new BadRequest('The stored settings are not readable settings XML and cannot be edited here.');
        }
        [$defaultsXml] = $kind->defaults($session, $data);
        $items = Form::build($data, $defaultsXml === null ? null : PropertyXml::parseOrNull($defaultsXml));
        [$changes, $fieldErrors] = Form::collect($items, $input);
        $errors += $fieldErrors;
        if ($errors) {
            $list = '<section class="error" role="alert"><h2>Not saved: some values are not valid</h2><ul>';
            foreach ($errors as $error) {
                $list .= '<li>' . h($error) . '</li>';
            }
            self::show($kind, $id, $input, $fieldErrors, $list . '</ul></section>', 422);
            return;
        }
        if (!$changes && $name === $record['name'] && $sid === ($record['sid'] ?? '')) {
            WebSession::flash('notice', 'Nothing was changed.');
        } else {
            try {
                $kind->update($session, $id, $name, Form::apply($record['data'], $changes), $sid);
            } catch (SettFailure $failure) {
                self::show($kind, $id, $input, [], View::failure('Not saved', $failure), 502);
                return;
            }
            $what = $changes ? [count($changes) . ' value(s) changed'] : [];
            if ($name !== $record['name']) {
                $what[] = 'name changed';
            }
            if ($sid !== ($record['sid'] ?? '')) {
                $what[] = 'SID changed';
            }
            WebSession::flash('ok', 'Saved ' . $kind->label() . " $id: " . implode(', ', $what) . '.');
        }
        App::redirect(View::url('obj', ['t' => $table, 'id' => $id]));
    }
}
