<?php
// The console's front: headers every reply carries, the session checks, and
// the table of pages. GET shows, POST changes (always with the CSRF token)
// and answers with a redirect, so a reload never repeats a change. A
// logged-on request works on the console session's own library session,
// held by the worker from logon to log-off; it never logs on again.
declare(strict_types=1);

namespace QzWeb;

use QzWeb\Worker\Client;
use QzWeb\Worker\SessionGone;

final class App
{
    private static ?RemoteSession $session = null;
    /** @var array{0: int, 1: int}|null the object whose form this request shows or saves */
    private static ?array $form = null;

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
        } catch (SessionGone $e) {
            self::sessionEnded('Your session with the settings service has ended (unused for too long, or the console was restarted). Log on again.');
        } catch (SettFailure $e) {
            if (in_array($e->errorCode, [Codes::NOT_LOGGED_ON, Codes::CONNECTION_LOST], true)) {
                self::sessionEnded(Messages::explain($e)[0] . ' Log on again.');
            } else {
                View::send(502, 'The request could not be completed', View::failure('The request could not be completed', $e));
            }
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
            $post ? Pages\Logon::post() : Pages\Logon::page();
            return;
        }
        if (!WebSession::loggedOn()) {
            self::redirect(View::url('logon'));
            return;
        }
        $routes = [
            'home' => [Pages\Tables::page(...), null],
            'logoff' => [null, Pages\Logon::logOff(...)],
            'table' => [Pages\ObjectList::page(...), null],
            'create' => [null, Pages\Create::post(...)],
            'obj' => [Pages\ObjectPage::page(...), Pages\ObjectPage::save(...)],
            'bin' => [Pages\ObjectPage::download(...), null],
            'xml' => [Pages\ObjectPage::settingsXml(...), null],
            'delete' => [Pages\Delete::page(...), Pages\Delete::post(...)],
            'pub' => [Pages\PubTree::page(...), null],
            'admins' => [Pages\ObjectList::admins(...), null],
            'icons' => [Pages\Icons::page(...), Pages\Icons::add(...)],
            'values' => [Pages\Values::page(...), Pages\Values::post(...)],
            'export' => [Pages\Transfer::exportPage(...), Pages\Transfer::exportPost(...)],
            'import' => [Pages\Transfer::importPage(...), Pages\Transfer::importPost(...)],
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
        // Only an object's page and its save keep that object's form (and
        // its lock) open; every other request closes it.
        if (in_array($page, ['obj', 'bin', 'xml'], true) && isset($_GET['t'], $_GET['id'])) {
            self::$form = [Request::uint($_GET, 't'), Request::uint($_GET, 'id')];
        }
        $handler();
    }

    public static function redirect(string $url): void
    {
        http_response_code(303);
        header('Location: ' . $url);
    }

    // This request's way to the console session's library session.
    public static function session(): RemoteSession
    {
        if (self::$session === null) {
            $worker = WebSession::worker();
            if ($worker === null) {
                throw new SessionGone('no worker session is recorded');
            }
            self::$session = new RemoteSession(Client::forSession($worker['socket'], $worker['key'], self::$form));
        }
        return self::$session;
    }

    private static function sessionEnded(string $why): void
    {
        self::$session?->close();
        self::$session = null;
        $worker = WebSession::worker();
        if ($worker !== null) {
            Client::forSession($worker['socket'], $worker['key'], null)->logOff();
        }
        WebSession::end();
        WebSession::restart();
        WebSession::flash('notice', $why);
        if (!headers_sent()) {
            self::redirect(View::url('logon'));
        }
    }
}
