<?php
// One object's page: its settings as the form the settings schema gives its
// type (labels, help, check boxes, choices, ranges, lists, binary values),
// and its save. Opening the page locks the object for this session while
// the form is open (see SessionOps); an object another session holds is
// shown without Save and without Delete.
//
// A save is refused, and what was typed kept with what is stored beside
// it, when a value is not valid, when another session holds the lock, and
// when someone else changed the object after the form was shown. Adding or
// removing a list entry shows the form again with the change, unsaved.
//
// A table the schema does not describe gets the plain typed form
// (LegacyObjectForm) of the object's XML against its default.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\BadRequest;
use QzWeb\Codes;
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
use QzWeb\SettingsWriter;
use QzWeb\View;
use QzWeb\WebSession;
use QzWeb\Wire;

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

    /**
     * The page. After a refused save or a list edit, $sent is what the form
     * sent (the state of a SettingsForm, or the raw input of the plain form).
     */
    private static function show(Kind $kind, int $id, ?array $sent = null, array $errors = [], string $problem = '', int $status = 200): void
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
        $readable = $data !== null || trim($record['data']) === '';
        $editable = $owner === null && $readable;
        $refused = $sent !== null;

        $body = $problem;
        if ($owner !== null) {
            $body .= '<section class="lock-banner" role="alert"><strong>Locked by <span class="owner">' . h($owner)
                . '</span>.</strong> Another session is editing this ' . h($kind->label())
                . '; it cannot be changed or deleted here until that session closes it.</section>';
        }
        $meta = '<dt>Table</dt><dd>' . h($kind->table) . '</dd><dt>ID</dt><dd>' . h($id) . '</dd>';
        if ($kind->table === Kind::published()) {
            $meta .= '<dt>Folder</dt><dd>' . h($record['parent'] === 0 ? 'top of the tree' : $record['parent'])
                . '</dd><dt>Icon</dt><dd>' . h($record['icon']) . '</dd>';
        }
        $body .= '<dl class="meta">' . $meta . '</dl>';

        $fields = self::textField('name', 'Name', $record['name'], $editable, $refused);
        if ($kind->table === Kind::admins()) {
            $fields .= self::textField('sid', 'SID', $record['sid'], $editable, $refused);
        }
        $settings = $readable ? $kind->settingsOf($data) : null;
        if (!$readable) {
            $body .= View::notice('notice', 'The stored settings are not readable settings XML; they are shown as stored and cannot be edited here.')
                . '<pre class="raw">' . h($record['data']) . '</pre>';
            $table = '';
        } elseif ($settings !== null) {
            $form = new SettingsForm(Schema::get(), $settings['keys']);
            $stored = $form->storedState($data);
            $view = new SettingsFormView($form, $sent ?? $stored, $stored, $data, $errors, $editable, $refused,
                View::url('bin', ['t' => $kind->table, 'id' => $id]));
            $rows = $view->rows();
            $table = '<table class="settings form"><thead><tr><th>Setting</th><th>Value</th><th>Default</th></tr></thead><tbody>'
                . $rows . '</tbody></table>' . LegacyObjectForm::others($data, $settings['keys'])
                . self::settingsFile($kind, $id, $editable);
            $body .= '<p class="legend">' . h("Compared with the defaults of a {$settings['of']}: {$view->differing} value(s) differ")
                . ' (marked <span class="mark">differs</span>). Values in grey are not stored; their default applies.</p>';
        } else {
            [$table, $legend] = LegacyObjectForm::table($session, $kind, $data, $sent ?? [], $errors, $editable, $refused);
            $body .= $legend;
        }
        $actions = '<a href="' . h($kind->listUrl()) . '">Back to the list</a>';
        if ($owner === null) {
            $actions .= ' · <a href="' . h(View::url('delete', ['t' => $kind->table, 'id' => $id])) . '">Delete…</a>';
        }
        $saveBar = '<div class="save-bar">'
            . ($editable ? '<button type="submit" name="save" value="1">Save</button> ' : '')
            . '<span class="bar-links">' . $actions . '</span></div>';
        // The first button of a form is what Enter presses: Save, not a list's Add or Remove.
        $enter = $editable ? '<button type="submit" name="save" value="1" class="enter-saves" tabindex="-1" aria-hidden="true"></button>' : '';
        $form = $enter . '<input type="hidden" name="base" value="' . h(self::baseHash($record)) . '">' . $fields . $table . $saveBar;
        $body .= View::form(View::url('obj', ['t' => $kind->table, 'id' => $id]), $form,
            ' class="object" id="object-form" enctype="multipart/form-data"');
        View::send($status, $title . ': ' . $record['name'], $body);
    }

    // The object's settings as a file, and a file's settings loaded into the form.
    private static function settingsFile(Kind $kind, int $id, bool $editable): string
    {
        $html = '<fieldset class="settings-file"><legend>Settings file</legend><a href="'
            . h(View::url('xml', ['t' => $kind->table, 'id' => $id])) . '">Download these settings</a> (XML)';
        if ($editable) {
            $html .= '<label class="upload">Load settings from a file <input type="file" name="settingsfile" accept=".xml"></label>'
                . '<button type="submit" class="small secondary" formnovalidate name="edit" value="load">Load into the form</button>'
                . '<span class="note">Values the file holds replace those of the form; nothing is stored before Save.</span>';
        }
        return $html . '</fieldset>';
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

    /** @return array<string, string> path => bytes of the files sent for binary values (or kept from a refused save) */
    private static function uploads(): array
    {
        $uploads = [];
        foreach (is_array($_POST['kept'] ?? null) ? $_POST['kept'] : [] as $path => $base64) {
            $bytes = is_string($base64) ? base64_decode($base64, true) : false;
            if (is_string($path) && $bytes !== false && strlen($bytes) <= SettingsForm::MAX_UPLOAD) {
                $uploads[$path] = $bytes;
            }
        }
        $files = $_FILES['uploads'] ?? null;
        if (!is_array($files) || !is_array($files['tmp_name'] ?? null)) {
            return $uploads;
        }
        foreach ($files['tmp_name'] as $path => $temporary) {
            $error = $files['error'][$path] ?? UPLOAD_ERR_NO_FILE;
            if (!is_string($path) || $error === UPLOAD_ERR_NO_FILE) {
                continue;
            }
            if ($error !== UPLOAD_ERR_OK || !is_string($temporary) || !is_uploaded_file($temporary)
                || ($files['size'][$path] ?? 0) > SettingsForm::MAX_UPLOAD) {
                throw new BadRequest('A file for ' . $path . ' did not arrive whole (at most '
                    . intdiv(SettingsForm::MAX_UPLOAD, 1024) . ' KiB).');
            }
            $uploads[$path] = (string)file_get_contents($temporary);
        }
        return $uploads;
    }

    // Save, or a list edit shown again unsaved.
    public static function save(): void
    {
        $table = Request::uint($_GET, 't');
        $id = Request::uint($_GET, 'id');
        $kind = new Kind($table);
        $session = App::session();
        $input = is_array($_POST['v'] ?? null) ? $_POST['v'] : [];
        $lists = is_array($_POST['lists'] ?? null) ? $_POST['lists'] : [];
        $edit = is_string($_POST['edit'] ?? null) ? $_POST['edit'] : '';

        $record = $kind->read($session, $id);
        $data = PropertyXml::parseOrNull($record['data']);
        if ($data === null && trim($record['data']) !== '') {
            throw new BadRequest('The stored settings are not readable settings XML and cannot be edited here.');
        }
        $settings = $kind->settingsOf($data);
        $form = $settings === null ? null : new SettingsForm(Schema::get(), $settings['keys']);
        $stored = $form?->storedState($data);
        [$sent, $fieldErrors] = $form === null ? [$input, []] : (new SettingsInput($form))->sentState($stored, $input, $lists, self::uploads());

        if ($edit === 'load' && $form !== null) {
            $file = self::settingsUpload();
            if ($file === null) {
                self::show($kind, $id, $sent, [], View::notice('error', 'Nothing was loaded: the file is not settings XML '
                    . '(a "' . Wire::ROOT_XML . '" element with typed values, as "Download these settings" gives).'), 422);
                return;
            }
            // The file's values over the stored ones; what it does not hold stays.
            $merged = new PSet();
            $merged->entries = $data?->entries ?? [];
            foreach ($file->entries as $entry) {
                $merged->entries[] = $entry;
            }
            self::show($kind, $id, $form->storedState($merged), [], View::notice('notice',
                'Loaded from the file, not saved yet: what is stored is shown beside each value that differs. Save stores it.'));
            return;
        }
        if ($edit !== '' && $form !== null) {
            $kinds = is_array($_POST['kinds'] ?? null) ? $_POST['kinds'] : [];
            $where = preg_replace('/^add:/', '', $edit);
            $entryKind = isset($kinds[$where]) && is_string($kinds[$where]) && ctype_digit($kinds[$where]) ? (int)$kinds[$where] : null;
            self::show($kind, $id, (new SettingsInput($form))->edit($sent, $edit, $entryKind), [], View::notice('notice',
                'Not saved yet: the list changed on this page only. Save stores it.'));
            return;
        }
        try {
            $session->lockObj($table, $id);
        } catch (SettFailure $failure) {
            self::show($kind, $id, $sent, [], View::failure('Not saved', $failure),
                $failure->errorCode === Codes::LOCKED ? 409 : 502);
            return;
        }
        $record = $session->readLocked($table, $id);
        if (!hash_equals(self::baseHash($record), is_string($_POST['base'] ?? null) ? $_POST['base'] : '')) {
            self::show($kind, $id, $sent, [], '<section class="error conflict" role="alert"><h2>Not saved</h2>'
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
        if ($table === Kind::admins()) {
            [$sid, $sidError] = Form::validateText(is_string($_POST['sid'] ?? null) ? $_POST['sid'] : '', 256);
            if ($sidError !== null) {
                $errors['sid'] = "SID $sidError";
            }
        }
        if ($form !== null) {
            $doc = trim($record['data']) === '' ? PropertyXml::document(PropertyXml::EMPTY)
                : PropertyXml::document($record['data']);
            $changed = $fieldErrors ? 0 : (new SettingsWriter($form))->apply($doc, $stored, $sent);
            $newData = PropertyXml::text($doc);
        } else {
            [$changed, $newData, $fieldErrors] = LegacyObjectForm::apply($session, $kind, $record['data'], $data, $input);
        }
        $errors += $fieldErrors;
        if ($errors) {
            $list = '<section class="error" role="alert"><h2>Not saved: some values are not valid</h2><ul>';
            foreach ($errors as $error) {
                $list .= '<li>' . h($error) . '</li>';
            }
            self::show($kind, $id, $sent, $fieldErrors, $list . '</ul></section>', 422);
            return;
        }
        if ($changed === 0 && $name === $record['name'] && $sid === ($record['sid'] ?? '')) {
            WebSession::flash('notice', 'Nothing was changed.');
        } else {
            try {
                $kind->update($session, $id, $name, $changed === 0 ? $record['data'] : $newData, $sid);
            } catch (SettFailure $failure) {
                self::show($kind, $id, $sent, [], View::failure('Not saved', $failure), 502);
                return;
            }
            $what = $changed ? ["$changed value(s) changed"] : [];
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

    // The settings of a file sent to be loaded, or null when it is none.
    private static function settingsUpload(): ?PSet
    {
        $file = $_FILES['settingsfile'] ?? null;
        if (!is_array($file) || ($file['error'] ?? UPLOAD_ERR_NO_FILE) !== UPLOAD_ERR_OK || !is_string($file['tmp_name'] ?? null)
            || !is_uploaded_file($file['tmp_name']) || ($file['size'] ?? 0) > SettingsForm::MAX_UPLOAD) {
            return null;
        }
        return PropertyXml::parseOrNull((string)file_get_contents($file['tmp_name']));
    }

    // The object's settings as an XML file.
    public static function settingsXml(): void
    {
        $kind = new Kind(Request::uint($_GET, 't'));
        $id = Request::uint($_GET, 'id');
        $data = $kind->read(App::session(), $id)['data'];
        header('Content-Type: application/xml; charset=utf-8');
        header('Content-Disposition: attachment; filename="' . $kind->table . '-' . $id . '.xml"');
        echo trim($data) === '' ? PropertyXml::EMPTY : $data;
    }

    // The bytes of one binary value, as a file.
    public static function download(): void
    {
        $kind = new Kind(Request::uint($_GET, 't'));
        $id = Request::uint($_GET, 'id');
        $key = is_string($_GET['key'] ?? null) ? $_GET['key'] : '';
        if (!preg_match('~^[A-Za-z0-9_]{1,64}(?:/[A-Za-z0-9_]{1,64}){0,15}$~', $key)) {
            throw new BadRequest('No such value.');
        }
        $data = PropertyXml::parseOrNull($kind->read(App::session(), $id)['data']);
        $node = $data;
        foreach (explode('/', $key) as $name) {
            $node = $node instanceof PSet ? $node->get($name) : null;
        }
        $bytes = $node instanceof \QzWeb\Scalar && $node->type === 'bin.base64'
            ? base64_decode(preg_replace('/\s+/', '', $node->value), true) : false;
        if ($bytes === false) {
            View::send(404, 'Not found', View::notice('error', 'This object stores no binary value ' . $key . '.'));
            return;
        }
        header('Content-Type: application/octet-stream');
        header('Content-Disposition: attachment; filename="' . preg_replace('/[^A-Za-z0-9_.-]/', '_', "{$kind->table}-$id-$key") . '.bin"');
        header('Content-Length: ' . strlen($bytes));
        echo $bytes;
    }
}
