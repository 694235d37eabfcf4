<?php
// The console's pages. GET shows, POST changes (always with the CSRF token)
// and answers with a redirect, so a reload never repeats a change. Each
// request that needs the store opens one library session and closes it.
declare(strict_types=1);

namespace QzWeb;

final class BadRequest extends \RuntimeException
{
}

final class App
{
    private static ?LibrarySession $session = null;

    public static function run(): void
    {
        header("Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self' data:; "
            . "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
        header('X-Content-Type-Options: nosniff');
        header('Referrer-Policy: no-referrer');
        try {
            WebSession::start();
            header('Cache-Control: no-store');
            self::route();
        } catch (BadRequest $e) {
            View::send(400, 'Bad request', View::notice('error', $e->getMessage()));
        } catch (SettFailure $e) {
            View::send(502, 'The library reported a failure', View::failure('The request could not be completed', $e));
        } catch (\Throwable $e) {
            // The message and place only: arguments (a password among them)
            // never reach the log.
            error_log(sprintf('qzweb: %s: %s at %s:%d', get_class($e), $e->getMessage(), $e->getFile(), $e->getLine()));
            if (!headers_sent()) {
                View::send(500, 'Internal error', View::notice('error',
                    'The console failed to answer this request; the cause is in the web server\'s error log.'));
            }
        } finally {
            self::$session?->close();
            self::$session = null;
        }
    }

    private static function route(): void
    {
        $page = $_GET['p'] ?? 'home';
        $post = ($_SERVER['REQUEST_METHOD'] ?? 'GET') === 'POST';
        if (!is_string($page)) {
            throw new BadRequest('Unknown page.');
        }
        $ended = WebSession::endedWhy();
        if ($ended !== '') {
            // Whatever the request was, it is not carried out.
            WebSession::flash('notice', $ended);
            self::redirect(View::url('logon'));
            return;
        }
        if ($post && !WebSession::csrfValid()) {
            View::send(403, 'Request refused', View::notice('error',
                'The form was refused: its security token is missing or does not belong to this session. '
                . 'Nothing was changed. Reload the page and try again.'));
            return;
        }
        if ($page === 'logon') {
            $post ? self::logonPost() : self::logonPage();
            return;
        }
        if (!WebSession::loggedOn()) {
            self::redirect(View::url('logon'));
            return;
        }
        $routes = [
            'home' => [self::home(...), null],
            'logoff' => [null, self::logoff(...)],
            'table' => [self::tablePage(...), null],
            'create' => [null, self::createPost(...)],
            'obj' => [self::objectPage(...), self::savePost(...)],
            'delete' => [self::deletePage(...), self::deletePost(...)],
            'pub' => [self::pubPage(...), null],
            'admins' => [self::adminsPage(...), null],
            'icons' => [self::iconsPage(...), self::iconAddPost(...)],
            'values' => [self::valuesPage(...), self::valuesPost(...)],
            'export' => [self::exportPage(...), self::exportPost(...)],
        ];
        $handler = $routes[$page][$post ? 1 : 0] ?? null;
        if ($handler === null) {
            if (isset($routes[$page])) {
                View::send(405, 'Not allowed', View::notice('error', 'This page does not take ' . ($post ? 'forms' : 'links') . '.'));
            } else {
                View::send(404, 'Not found', View::notice('error', 'There is no such page.'));
            }
            return;
        }
        $handler();
    }

    private static function redirect(string $url): void
    {
        http_response_code(303);
        header('Location: ' . $url);
    }

    // This request's library session, opened on first use.
    private static function session(): LibrarySession
    {
        if (self::$session === null) {
            self::$session = Library::connect(WebSession::server(), WebSession::user(), WebSession::password());
        }
        return self::$session;
    }

    private static function uintParam(array $from, string $name): int
    {
        $value = $from[$name] ?? null;
        if (!is_string($value) || !preg_match('/^\d{1,10}$/', $value) || (int)$value > 0xFFFFFFFF) {
            throw new BadRequest("The parameter \"$name\" must be a whole number from 0 to 4294967295.");
        }
        return (int)$value;
    }

    private static function textParam(array $from, string $name, string $label, int $max, bool $required): string
    {
        $value = $from[$name] ?? '';
        if (!is_string($value)) {
            throw new BadRequest("$label must be text.");
        }
        [$text, $error] = Form::validateText($value, $max);
        if ($error !== null) {
            throw new BadRequest("$label $error.");
        }
        if ($required && trim($text) === '') {
            throw new BadRequest("$label must not be empty.");
        }
        return $text;
    }

    // --- logon ------------------------------------------------------------

    private static function logonPage(?string $problem = null, int $status = 200, array $values = []): void
    {
        if (WebSession::loggedOn() && $problem === null) {
            self::redirect(View::url('home'));
            return;
        }
        $server = $values['server'] ?? Config::defaultServer();
        $user = $values['user'] ?? '';
        $body = ($problem ?? '')
            . View::form(View::url('logon'),
                '<label>Server <input name="server" value="' . h($server) . '" required autocomplete="off"></label>'
                . '<label>User <input name="user" value="' . h($user) . '" required autocomplete="username"' . ($user === '' ? ' autofocus' : '') . '></label>'
                . '<label>Password <input type="password" name="password" autocomplete="current-password"' . ($user !== '' ? ' autofocus' : '') . '></label>'
                . '<button type="submit">Log on</button>', ' class="logon"')
            . '<p class="hint">Server is <code>host</code> or <code>host:port</code> of the settings service (port 20001 when none is given).</p>';
        View::send($status, 'Log on', $body);
    }

    private static function logonPost(): void
    {
        $server = is_string($_POST['server'] ?? null) ? trim($_POST['server']) : '';
        $user = is_string($_POST['user'] ?? null) ? $_POST['user'] : '';
        $password = is_string($_POST['password'] ?? null) ? $_POST['password'] : '';
        $values = ['server' => $server, 'user' => $user];
        $problems = [];
        if (!preg_match('/^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})(?::(\d{1,5}))?$/', $server, $m)
            || (isset($m[1]) && ((int)$m[1] < 1 || (int)$m[1] > 65535))) {
            $problems[] = 'Server must be a host name or IPv4 address, optionally followed by :port.';
        }
        [, $userError] = Form::validateText($user, 256);
        if ($userError !== null || trim($user) === '') {
            $problems[] = 'User must be a name of at most 256 bytes without control characters.';
        }
        if ($password === '' || strlen($password) > 1024 || str_contains($password, "\0") || !preg_match('//u', $password)) {
            $problems[] = 'Password must be UTF-8 text of 1 to 1024 bytes.';
        }
        if ($problems) {
            $html = '<section class="error" role="alert"><h2>Logon refused</h2><ul>';
            foreach ($problems as $problem) {
                $html .= '<li>' . h($problem) . '</li>';
            }
            self::logonPage($html . '</ul></section>', 422, $values);
            return;
        }
        try {
            Library::connect($server, $user, $password)->close();
        } catch (SettFailure $failure) {
            self::logonPage(View::failure('Logon failed', $failure), $failure->errorCode === 2 ? 401 : 503, $values);
            return;
        }
        WebSession::logOn($server, $user, $password);
        WebSession::flash('ok', "Logged on to $server as $user.");
        self::redirect(View::url('home'));
    }

    private static function logoff(): void
    {
        WebSession::end();
        WebSession::restart();  // for the logon form's token and the message
        WebSession::flash('ok', 'Logged off.');
        self::redirect(View::url('logon'));
    }

    // --- tables -------------------------------------------------------------

    private static function home(): void
    {
        $session = self::session();
        $rows = [];
        foreach (Kind::OBJECT_TABLES as $table => [$title]) {
            $rows[] = ['<a href="' . h(View::url('table', ['t' => $table])) . '">' . h($title) . '</a>', h($table),
                h(count($session->enumObjs($table)) . ' object(s)')];
        }
        $rows[] = ['<a href="' . h(View::url('pub')) . '">Published resources</a>', h(Kind::PUBLISHED),
            h(count($session->enumPubObjs(0)) . ' at the top of the tree')];
        $rows[] = ['<a href="' . h(View::url('admins')) . '">Administrators</a>', h(Kind::ADMINS),
            h(count($session->enumAdminObjs()) . ' account(s)')];
        $rows[] = ['<a href="' . h(View::url('icons')) . '">Icons</a>', h(Kind::ICONS),
            h(count($session->enumIcons()) . ' icon(s)')];
        foreach (Kind::VALUE_TABLES as $table => $title) {
            $rows[] = ['<a href="' . h(View::url('values', ['t' => $table])) . '">' . h($title) . '</a>', h($table), 'single values'];
        }
        $body = '<p>Connected to the settings service at <code>' . h($session->dbServer()) . '</code>.</p>'
            . View::table(['Table', 'Number', 'Holds'], $rows, 'No tables.')
            . '<form method="get" class="inline"><input type="hidden" name="p" value="table">'
            . '<label>Open table number <input type="number" name="t" min="0" max="4294967295" required></label>'
            . '<button type="submit">Open</button></form>';
        View::send(200, 'Tables', $body);
    }

    private static function tablePage(): void
    {
        $table = self::uintParam($_GET, 't');
        if (in_array($table, [Kind::PUBLISHED, Kind::ADMINS, Kind::ICONS], true)) {
            self::redirect((new Kind($table))->listUrl());
            return;
        }
        $kind = new Kind($table);
        $session = self::session();
        $rows = [];
        foreach ($session->enumObjs($table) as $id) {
            $record = $session->getObj($table, $id);
            $url = View::url('obj', ['t' => $table, 'id' => $id]);
            $rows[] = ['<a href="' . h($url) . '">' . h($id) . '</a>',
                '<a class="object-name" href="' . h($url) . '">' . h($record['name']) . '</a>'];
        }
        $body = View::table(['ID', 'Name'], $rows, 'This table holds no objects.');
        if ($kind->creatable()) {
            $body .= '<h2>New ' . h($kind->label()) . '</h2>'
                . View::form(View::url('create', ['t' => $table]),
                    '<label>Name <input name="name" required maxlength="256"></label>'
                    . '<button type="submit">Create from defaults</button>', ' class="inline"');
        }
        View::send(200, $kind->listTitle() . " (table $table)", $body);
    }

    private static function createPost(): void
    {
        $table = self::uintParam($_GET, 't');
        $kind = new Kind($table);
        if (!$kind->creatable() || $table === Kind::ICONS) {
            throw new BadRequest('Objects of this table cannot be created here.');
        }
        $name = self::textParam($_POST, 'name', 'Name', 256, true);
        $session = self::session();
        if ($table === Kind::PUBLISHED) {
            $pubKind = self::uintParam($_POST, 'kind');
            if (!isset(Kind::PUB_KINDS[$pubKind])) {
                throw new BadRequest('Unknown kind of published resource.');
            }
            $parent = self::uintParam($_POST, 'parent');
            $siblings = $session->enumPubObjs($parent);
            $id = $session->createPubObj($parent, $pubKind, $siblings ? end($siblings) : 0, $name,
                Library::pubDefaultXml($pubKind), 0);
        } elseif ($table === Kind::ADMINS) {
            $sid = self::textParam($_POST, 'sid', 'SID', 256, false);
            $id = $session->createAdminObj($name, $sid, Library::adminDefaultXml());
        } else {
            $id = $session->createObj($table, $name, Library::defaultXml($table));
        }
        WebSession::flash('ok', 'Created ' . $kind->label() . " $id from its defaults.");
        self::redirect(View::url('obj', ['t' => $table, 'id' => $id]));
    }

    // --- one object ---------------------------------------------------------

    private static function baseHash(array $record): string
    {
        return hash('sha256', $record['name'] . "\0" . ($record['sid'] ?? '') . "\0" . $record['data']);
    }

    private static function objectPage(): void
    {
        $table = self::uintParam($_GET, 't');
        $id = self::uintParam($_GET, 'id');
        self::showObject(new Kind($table), $id);
    }

    // The object page; after a refused save it shows what was sent, the
    // problems, or the failure.
    private static function showObject(Kind $kind, int $id, array $input = [], array $errors = [], string $problem = '', int $status = 200): void
    {
        $session = self::session();
        $title = ucfirst($kind->label()) . " $id";
        try {
            $record = $kind->read($session, $id);
        } catch (SettFailure $failure) {
            View::send($failure->errorCode === 5 ? 404 : 502, $title,
                $problem . View::failure('The ' . $kind->label() . ' could not be read', $failure)
                . '<p><a href="' . h($kind->listUrl()) . '">Back to the list</a></p>');
            return;
        }
        $owner = $session->lockedByOther($kind->table, $id);
        $data = PropertyXml::parseOrNull($record['data']);
        [$defaultsXml, $defaultsOf] = $kind->defaults($data);
        $defaults = $defaultsXml === null ? null : PropertyXml::parseOrNull($defaultsXml);
        $editable = $owner === null && ($data !== null || trim($record['data']) === '');

        $body = $problem;
        if ($owner !== null) {
            $body .= '<section class="lock-banner" role="alert"><strong>Locked by <span class="owner">' . h($owner)
                . '</span>.</strong> Another session is editing this ' . h($kind->label())
                . '; it cannot be changed here until that session releases the lock.</section>';
        }
        $meta = '<dt>Table</dt><dd>' . h($kind->table) . '</dd><dt>ID</dt><dd>' . h($id) . '</dd>';
        if ($kind->table === Kind::PUBLISHED) {
            $meta .= '<dt>Folder</dt><dd>' . h($record['parent'] === 0 ? 'top of the tree' : $record['parent'])
                . '</dd><dt>Icon</dt><dd>' . h($record['icon']) . '</dd>';
        }
        $body .= '<dl class="meta">' . $meta . '</dl>';

        $fields = '<label class="name">Name <input name="name" maxlength="256" value="'
            . h(is_string($_POST['name'] ?? null) && $input ? $_POST['name'] : $record['name']) . '"' . ($editable ? '' : ' disabled') . '></label>';
        if ($kind->table === Kind::ADMINS) {
            $fields .= '<label class="name">SID <input name="sid" maxlength="256" value="'
                . h(is_string($_POST['sid'] ?? null) && $input ? $_POST['sid'] : $record['sid']) . '"' . ($editable ? '' : ' disabled') . '></label>';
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
        $rows = View::settingsRows($items, $input, $errors, $editable);
        $form = '<input type="hidden" name="base" value="' . h(self::baseHash($record)) . '">' . $fields
            . '<table class="settings"><thead><tr><th>Key</th><th>Type</th><th>Value</th><th>Default</th></tr></thead><tbody>'
            . $rows . '</tbody></table>'
            . ($editable ? '<button type="submit" name="save" value="1">Save</button>' : '');
        $body .= View::form(View::url('obj', ['t' => $kind->table, 'id' => $id]), $form, ' class="object" id="object-form"');
        $body .= '<p class="actions"><a href="' . h(View::url('delete', ['t' => $kind->table, 'id' => $id])) . '">Delete…</a> · '
            . '<a href="' . h($kind->listUrl()) . '">Back to the list</a></p>';
        View::send($status, $title . ': ' . $record['name'], $body);
    }

    // Save: lock, check nobody changed it since the form was shown, update,
    // unlock.
    private static function savePost(): void
    {
        $table = self::uintParam($_GET, 't');
        $id = self::uintParam($_GET, 'id');
        $kind = new Kind($table);
        $input = is_array($_POST['v'] ?? null) ? $_POST['v'] : [];
        $session = self::session();
        try {
            $session->lockObj($table, $id);
        } catch (SettFailure $failure) {
            self::showObject($kind, $id, $input, [], View::failure('Not saved', $failure), $failure->errorCode === 6 ? 409 : 502);
            return;
        }
        $saved = false;
        try {
            $record = $kind->read($session, $id);
            if (!hash_equals(self::baseHash($record), is_string($_POST['base'] ?? null) ? $_POST['base'] : '')) {
                self::showObject($kind, $id, [], [], View::notice('error',
                    'Not saved: this ' . $kind->label() . ' was changed by someone else after you opened it. '
                    . 'The page now shows what is stored; make your change again.'), 409);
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
            [$defaultsXml] = $kind->defaults($data);
            $items = Form::build($data, $defaultsXml === null ? null : PropertyXml::parseOrNull($defaultsXml));
            [$changes, $fieldErrors] = Form::collect($items, $input);
            $errors += $fieldErrors;
            if ($errors) {
                $list = '<section class="error" role="alert"><h2>Not saved: some values are not valid</h2><ul>';
                foreach ($errors as $error) {
                    $list .= '<li>' . h($error) . '</li>';
                }
                self::showObject($kind, $id, $input, $fieldErrors, $list . '</ul></section>', 422);
                return;
            }
            if (!$changes && $name === $record['name'] && $sid === ($record['sid'] ?? '')) {
                WebSession::flash('notice', 'Nothing was changed.');
            } else {
                $kind->update($session, $id, $name, Form::apply($record['data'], $changes), $sid);
                $what = $changes ? [count($changes) . ' value(s) changed'] : [];
                if ($name !== $record['name']) {
                    $what[] = 'name changed';
                }
                if ($sid !== ($record['sid'] ?? '')) {
                    $what[] = 'SID changed';
                }
                WebSession::flash('ok', 'Saved ' . $kind->label() . " $id: " . implode(', ', $what) . '.');
            }
            $saved = true;
        } catch (SettFailure $failure) {
            self::showObject($kind, $id, $input, [], View::failure('Not saved', $failure), 502);
            return;
        } finally {
            try {
                $session->unlockObj($table, $id);
            } catch (SettFailure $failure) {
                if ($saved) {
                    WebSession::flash('error', "The lock could not be released ({$failure->getMessage()}).");
                }
            }
        }
        self::redirect(View::url('obj', ['t' => $table, 'id' => $id]));
    }

    private static function deletePage(): void
    {
        $table = self::uintParam($_GET, 't');
        $id = self::uintParam($_GET, 'id');
        $kind = new Kind($table);
        $name = $table === Kind::ICONS ? "icon $id" : $kind->read(self::session(), $id)['name'];
        $body = '<p class="confirm">Delete ' . h($kind->label()) . ' ' . h($id) . ' “<span class="object-name">' . h($name)
            . '</span>”? This cannot be undone.</p>'
            . View::form(View::url('delete', ['t' => $table, 'id' => $id]),
                '<input type="hidden" name="name" value="' . h($name) . '">'
                . '<button type="submit" class="danger">Delete</button> '
                . '<a href="' . h($table === Kind::ICONS ? $kind->listUrl() : View::url('obj', ['t' => $table, 'id' => $id])) . '">Cancel</a>');
        View::send(200, 'Delete ' . $kind->label(), $body);
    }

    private static function deletePost(): void
    {
        $table = self::uintParam($_GET, 't');
        $id = self::uintParam($_GET, 'id');
        $kind = new Kind($table);
        $name = self::textParam($_POST, 'name', 'Name', 256, false);
        try {
            $kind->delete(self::session(), $id, $name);
        } catch (SettFailure $failure) {
            View::send($failure->errorCode === 6 ? 409 : 502, 'Delete ' . $kind->label(), View::failure('Not deleted', $failure)
                . '<p><a href="' . h($kind->listUrl()) . '">Back to the list</a></p>');
            return;
        }
        WebSession::flash('ok', 'Deleted ' . $kind->label() . " $id.");
        self::redirect($kind->listUrl());
    }

    // --- published resources, administrators, icons ---------------------------

    private static function pubPage(): void
    {
        $session = self::session();
        $options = ['<option value="0">top of the tree</option>'];
        $count = 0;
        $tree = self::pubBranch($session, 0, 0, $options, $count);
        $kinds = '';
        foreach (Kind::PUB_KINDS as $number => $label) {
            $kinds .= '<option value="' . h($number) . '"' . ($number === 2 ? ' selected' : '') . '>' . h($label) . '</option>';
        }
        $body = ($tree === '' ? '<p class="empty">Nothing is published.</p>' : '<div class="tree">' . $tree . '</div>')
            . '<h2>New published resource</h2>'
            . View::form(View::url('create', ['t' => Kind::PUBLISHED]),
                '<label>Kind <select name="kind">' . $kinds . '</select></label>'
                . '<label>In <select name="parent">' . implode('', $options) . '</select></label>'
                . '<label>Name <input name="name" required maxlength="256"></label>'
                . '<button type="submit">Create from defaults</button>', ' class="inline"');
        View::send(200, 'Published resources (table 17)', $body);
    }

    // One level of the tree: all children are read before any grandchild is
    // listed, so they come from the session's cache of the enumeration.
    private static function pubBranch(LibrarySession $session, int $parent, int $depth, array &$options, int &$count): string
    {
        if ($depth > 32 || $count > 5000) {
            return '<ul><li class="note">(deeper levels not shown)</li></ul>';
        }
        $children = [];
        foreach ($session->enumPubObjs($parent) as $id) {
            $children[$id] = $session->getPubObj($id);
        }
        if (!$children) {
            return '';
        }
        $html = '<ul>';
        foreach ($children as $id => $record) {
            ++$count;
            $options[] = '<option value="' . h($id) . '">' . str_repeat('&nbsp;&nbsp;', $depth + 1) . h($record['name']) . '</option>';
            $html .= '<li><a class="object-name" href="' . h(View::url('obj', ['t' => Kind::PUBLISHED, 'id' => $id])) . '">'
                . h($record['name']) . '</a> <span class="note">id ' . h($id)
                . ($record['icon'] ? ', icon ' . h($record['icon']) : '') . '</span>'
                . self::pubBranch($session, $id, $depth + 1, $options, $count) . '</li>';
        }
        return $html . '</ul>';
    }

    private static function adminsPage(): void
    {
        $session = self::session();
        $rows = [];
        foreach ($session->enumAdminObjs() as $id) {
            $record = $session->getAdminObj($id);
            $url = View::url('obj', ['t' => Kind::ADMINS, 'id' => $id]);
            $rows[] = ['<a href="' . h($url) . '">' . h($id) . '</a>',
                '<a class="object-name" href="' . h($url) . '">' . h($record['name']) . '</a>', h($record['sid'])];
        }
        $body = View::table(['ID', 'User', 'SID'], $rows, 'No administrator accounts are stored.')
            . '<h2>New administrator</h2>'
            . View::form(View::url('create', ['t' => Kind::ADMINS]),
                '<label>User <input name="name" required maxlength="256"></label>'
                . '<label>SID <input name="sid" maxlength="256"></label>'
                . '<button type="submit">Create from defaults</button>', ' class="inline"');
        View::send(200, 'Administrators (table 33)', $body);
    }

    private static function iconsPage(): void
    {
        $session = self::session();
        $cells = '';
        foreach ($session->enumIcons() as $id) {
            try {
                $png = $session->iconPng($id);
                $image = str_starts_with($png, "\x89PNG\r\n\x1a\n")
                    ? '<img alt="icon ' . h($id) . '" src="data:image/png;base64,' . base64_encode($png) . '">'
                    : '<span class="note">no PNG (the image converter is missing or cannot read this icon)</span>';
            } catch (SettFailure $failure) {
                $image = '<span class="note">' . h($failure->getMessage()) . '</span>';
            }
            $cells .= '<figure class="icon">' . $image . '<figcaption>Icon ' . h($id) . ' · <a href="'
                . h(View::url('delete', ['t' => Kind::ICONS, 'id' => $id])) . '">Delete…</a></figcaption></figure>';
        }
        $body = ($cells === '' ? '<p class="empty">No icons are stored.</p>' : '<div class="icons">' . $cells . '</div>')
            . '<h2>Add an icon</h2>'
            . View::form(View::url('icons'), '<label>Icon file (.ico) <input type="file" name="icon" accept=".ico" required></label>'
                . '<button type="submit">Upload</button>', ' class="inline" enctype="multipart/form-data"');
        View::send(200, 'Icons (table 31)', $body);
    }

    private static function iconAddPost(): void
    {
        $file = $_FILES['icon'] ?? null;
        if (!is_array($file) || !is_int($file['error'] ?? null) || $file['error'] !== UPLOAD_ERR_OK
            || !is_uploaded_file($file['tmp_name'])) {
            throw new BadRequest('No icon file arrived (choose a file of at most 1 MiB).');
        }
        if ($file['size'] < 6 || $file['size'] > 1024 * 1024) {
            throw new BadRequest('An icon file must be 6 bytes to 1 MiB long.');
        }
        $bytes = file_get_contents($file['tmp_name']);
        // An .ico file starts with reserved 0 and type 1.
        if ($bytes === false || substr($bytes, 0, 4) !== "\0\0\1\0") {
            throw new BadRequest('This is not an .ico file.');
        }
        $id = self::session()->createIcon($bytes);
        WebSession::flash('ok', "Stored icon $id.");
        self::redirect(View::url('icons'));
    }

    // --- single values through a batch ----------------------------------------

    /** @return array{0: ?PSet, 1: ?PSet} stored values, defaults */
    private static function valueSets(LibrarySession $session, int $table): array
    {
        $stored = PropertyXml::parseOrNull($session->tableData($table, 0)) ?? new PSet();
        $defaults = null;
        if (isset(Kind::VALUE_TABLES[$table])) {
            $defaults = PropertyXml::parseOrNull(Library::defaultXml($table));
        }
        return [$stored, $defaults];
    }

    // The single values a batch can set: numbers and texts at the top level.
    private static function valueFields(?PSet $stored, ?PSet $defaults): array
    {
        return array_values(array_filter(Form::build($stored, $defaults),
            fn($item) => $item instanceof Field && in_array($item->type, ['ui4', 'string'], true)));
    }

    private static function valuesPage(array $input = [], array $errors = [], string $problem = '', int $status = 200): void
    {
        $table = isset($_GET['t']) ? self::uintParam($_GET, 't') : 26;
        $session = self::session();
        [$stored, $defaults] = self::valueSets($session, $table);
        $fields = self::valueFields($stored, $defaults);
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
                . View::settingsRows($fields, $input, $errors, true)
                . '</tbody></table>'
                . '<fieldset><legend>Another value</legend><label>Key <input name="newkey" maxlength="64" pattern="[A-Za-z0-9_]+"></label>'
                . '<label>Type <select name="newtype"><option value="ui4">number (ui4)</option><option value="string">text</option></select></label>'
                . '<label>Value <input name="newvalue"></label></fieldset>'
                . '<button type="submit">Commit batch</button>', ' class="object"');
        View::send($status, (Kind::VALUE_TABLES[$table] ?? "Table $table") . " (table $table): single values", $body);
    }

    private static function valuesPost(): void
    {
        $table = self::uintParam($_GET, 't');
        $input = is_array($_POST['v'] ?? null) ? $_POST['v'] : [];
        $session = self::session();
        [$stored, $defaults] = self::valueSets($session, $table);
        $fields = self::valueFields($stored, $defaults);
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
            self::valuesPage($input, $errors, $list . '</ul></section>', 422);
            return;
        }
        if (!$jobs) {
            WebSession::flash('notice', 'Nothing was changed.');
        } else {
            try {
                $session->commitBatch($jobs);
            } catch (SettFailure $failure) {
                self::valuesPage($input, [], View::failure('The batch was not committed', $failure), 502);
                return;
            }
            WebSession::flash('ok', 'Committed ' . count($jobs) . ' change(s) in one batch.');
        }
        self::redirect(View::url('values', ['t' => $table]));
    }

    // --- export ------------------------------------------------------------------

    private static function exportPage(string $problem = '', int $status = 200, string $path = ''): void
    {
        $path = $path !== '' ? $path : 'farm-export-' . date('Ymd-His') . '.xml';
        $body = $problem . '<p>The service writes the whole configuration to a file in the exports folder of its data folder '
            . '(on the machine where the service runs).</p>'
            . View::form(View::url('export'), '<label>File name <input name="path" required maxlength="255" value="' . h($path) . '"></label>'
                . '<button type="submit">Export</button>', ' class="inline"');
        View::send($status, 'Export the configuration', $body);
    }

    private static function exportPost(): void
    {
        $path = self::textParam($_POST, 'path', 'File name', 255, true);
        try {
            self::session()->export($path);
        } catch (SettFailure $failure) {
            self::exportPage(View::failure('Export failed', $failure), 502, $path);
            return;
        }
        WebSession::flash('ok', "The service exported the configuration to $path in the exports folder of its data folder.");
        self::redirect(View::url('export'));
    }
}
