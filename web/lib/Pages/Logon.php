<?php
// Logon and log-off. A logon is counted against the visitor's own limit
// (LogonLimit) before anything reaches the service; once it succeeds, the
// worker holds the library session and no later request logs on again.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Codes;
use QzWeb\Config;
use QzWeb\Form;
use QzWeb\LogonLimit;
use QzWeb\Messages;
use QzWeb\Request;
use QzWeb\SettFailure;
use QzWeb\View;
use QzWeb\WebSession;
use QzWeb\Worker\Client;
use QzWeb\Worker\WorkerUnavailable;

use function QzWeb\h;

final class Logon
{
    public static function page(string $problem = '', int $status = 200, array $values = []): void
    {
        if (WebSession::loggedOn() && $problem === '') {
            App::redirect(View::url('home'));
            return;
        }
        $servers = Config::servers();
        if (!$servers) {
            View::send(503, 'Log on', View::notice('error',
                'No settings service is configured for this console. Its operator sets QZWEB_SERVERS.'));
            return;
        }
        $chosen = $values['server'] ?? $servers[0];
        $user = $values['user'] ?? '';
        if (count($servers) === 1) {
            $server = '<p class="service">Settings service <code>' . h($servers[0]) . '</code></p>'
                . '<input type="hidden" name="server" value="' . h($servers[0]) . '">';
        } else {
            $options = '';
            foreach ($servers as $candidate) {
                $options .= '<option' . ($candidate === $chosen ? ' selected' : '') . '>' . h($candidate) . '</option>';
            }
            $server = '<label>Settings service <select name="server">' . $options . '</select></label>';
        }
        $body = $problem
            . View::form(View::url('logon'), $server
                . '<label>User <input name="user" value="' . h($user) . '" required autocomplete="username"'
                . ($user === '' ? ' autofocus' : '') . '></label>'
                . '<label>Password <input type="password" name="password" autocomplete="current-password"'
                . ($user !== '' ? ' autofocus' : '') . '></label>'
                . '<button type="submit">Log on</button>', ' class="logon"');
        View::send($status, 'Log on', $body);
    }

    public static function post(): void
    {
        $server = is_string($_POST['server'] ?? null) ? trim($_POST['server']) : '';
        $user = is_string($_POST['user'] ?? null) ? $_POST['user'] : '';
        $password = is_string($_POST['password'] ?? null) ? $_POST['password'] : '';
        $values = ['server' => $server, 'user' => $user];
        $visitor = Request::visitor();

        $wait = LogonLimit::waitFor($visitor);
        if ($wait > 0) {
            header('Retry-After: ' . $wait);
            self::page(self::problem('Too many failed logons', [
                'There were too many failed logons from your address.',
                'Try again in ' . Messages::seconds($wait) . '.']), 429, $values);
            return;
        }
        $problems = [];
        if (!in_array($server, Config::servers(), true)) {
            $problems[] = 'Choose one of the settings services this console offers.';
        }
        [, $userError] = Form::validateText($user, 256);
        if ($userError !== null || trim($user) === '') {
            $problems[] = 'User must be a name of at most 256 bytes without control characters.';
        }
        if ($password === '' || strlen($password) > 1024 || str_contains($password, "\0") || !preg_match('//u', $password)) {
            $problems[] = 'Password must be UTF-8 text of 1 to 1024 bytes.';
        }
        if ($problems) {
            self::page(self::problem('Logon refused', $problems), 422, $values);
            return;
        }
        try {
            $worker = Client::logOn($server, $user, $password);
        } catch (SettFailure $failure) {
            $status = 503;
            $after = '';
            if ($failure->errorCode === Codes::SERVICE_LOGON_FAILED) {
                $status = 401;
                $wait = LogonLimit::failed($visitor);
                if ($wait > 0) {
                    $after = View::notice('notice', 'That was one failed logon too many from your address: '
                        . 'the next try can be made in ' . Messages::seconds($wait) . '.');
                }
            } elseif ($failure->errorCode === Codes::SERVICE_LOGON_BACKOFF) {
                $status = 429;
                header('Retry-After: ' . max(1, $failure->retryAfter() ?? 1));
            }
            self::page(View::failure('Logon failed', $failure) . $after, $status, $values);
            return;
        } catch (WorkerUnavailable $e) {
            error_log('qzweb: ' . $e->getMessage());
            $why = match ($e->why) {
                'down' => ['The console\'s worker is not running, so nobody can log on.',
                    'Ask the console\'s operator to start qzweb-worker.'],
                'full' => ['The console holds as many sessions as it may.', 'Try again when someone has logged off.'],
                default => ['The console\'s worker did not answer as expected.', 'Try again; the cause is in the web server\'s error log.'],
            };
            self::page(self::problem('Logon failed', $why), 503, $values);
            return;
        }
        LogonLimit::succeeded($visitor);
        WebSession::logOn($server, $user, $worker);
        WebSession::flash('ok', "Logged on to $server as $user.");
        App::redirect(View::url('home'));
    }

    public static function logOff(): void
    {
        App::session()->logOff();
        WebSession::end();
        WebSession::restart();  // for the logon form's token and the message
        WebSession::flash('ok', 'Logged off.');
        App::redirect(View::url('logon'));
    }

    /** @param list<string> $lines */
    private static function problem(string $title, array $lines): string
    {
        $html = '<section class="error" role="alert"><h2>' . h($title) . '</h2>';
        foreach ($lines as $line) {
            $html .= '<p>' . h($line) . '</p>';
        }
        return $html . '</section>';
    }
}
