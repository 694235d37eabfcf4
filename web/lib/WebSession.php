<?php
// The browser's session: cookie rules, CSRF token, idle time-out, flash
// messages, and the way to the session process that holds its library
// session (its socket and key). The password is not kept anywhere: only the
// session process used it, once, to log on. The cookie holds only the
// random session id; the session file lives in the private state folder.
declare(strict_types=1);

namespace QzWeb;

final class WebSession
{
    public const COOKIE = 'qzweb';

    private static string $endedWhy = '';

    public static function start(): void
    {
        $dir = Config::stateDir() . '/sessions';
        if (!is_dir($dir) && !@mkdir($dir, 0700) && !is_dir($dir)) {
            throw new \RuntimeException("cannot create $dir");
        }
        $https = (($_SERVER['HTTPS'] ?? '') !== '' && $_SERVER['HTTPS'] !== 'off');
        ini_set('session.save_handler', 'files');
        ini_set('session.save_path', $dir);
        ini_set('session.use_strict_mode', '1');
        ini_set('session.use_only_cookies', '1');
        ini_set('session.use_trans_sid', '0');
        ini_set('session.sid_length', '48');
        ini_set('session.sid_bits_per_character', '6');
        // Expired files are removed here: no system job cleans this folder.
        ini_set('session.gc_maxlifetime', (string)max(Config::idleSeconds(), 60));
        ini_set('session.gc_probability', '1');
        ini_set('session.gc_divisor', '100');
        ini_set('session.cache_limiter', 'nocache');
        session_name(self::COOKIE);
        session_set_cookie_params([
            'lifetime' => 0,
            'path' => '/',
            'secure' => $https,
            'httponly' => true,
            'samesite' => 'Strict',
        ]);
        if (!session_start()) {
            throw new \RuntimeException('the PHP session could not be started');
        }
        $now = time();
        if (isset($_SESSION['user']) && $now - (int)($_SESSION['seen'] ?? 0) > Config::idleSeconds()) {
            $minutes = intdiv(Config::idleSeconds() + 59, 60);
            $worker = self::worker();
            if ($worker !== null) {
                Worker\Client::forSession($worker['socket'], $worker['key'], null)->logOff();
            }
            self::end();
            self::restart();
            self::$endedWhy = "Your session ended after $minutes minute(s) without activity. Log on again.";
        }
        $_SESSION['seen'] = $now;
        if (!isset($_SESSION['csrf'])) {
            $_SESSION['csrf'] = bin2hex(random_bytes(32));
        }
    }

    public static function endedWhy(): string
    {
        return self::$endedWhy;
    }

    public static function csrfToken(): string
    {
        return $_SESSION['csrf'];
    }

    public static function csrfValid(): bool
    {
        $sent = $_POST['csrf'] ?? null;
        return is_string($sent) && hash_equals($_SESSION['csrf'], $sent);
    }

    public static function loggedOn(): bool
    {
        return isset($_SESSION['user'], $_SESSION['server'], $_SESSION['worker']);
    }

    public static function user(): string
    {
        return (string)($_SESSION['user'] ?? '');
    }

    public static function server(): string
    {
        return (string)($_SESSION['server'] ?? '');
    }

    /** @param array{socket: string, key: string} $worker the session process that holds the library session */
    public static function logOn(string $server, string $user, array $worker): void
    {
        // A new id at logon, so an id planted before it is worth nothing.
        session_regenerate_id(true);
        $_SESSION = [
            'user' => $user,
            'server' => $server,
            'worker' => ['socket' => $worker['socket'], 'key' => $worker['key']],
            'csrf' => bin2hex(random_bytes(32)),
            'seen' => time(),
        ];
    }

    /** @return array{socket: string, key: string}|null */
    public static function worker(): ?array
    {
        $worker = $_SESSION['worker'] ?? null;
        return is_array($worker) && is_string($worker['socket'] ?? null) && is_string($worker['key'] ?? null)
            ? $worker : null;
    }

    // Ends the session: its file goes, the browser's cookie is cleared.
    public static function end(): void
    {
        $_SESSION = [];
        session_destroy();
        $params = session_get_cookie_params();
        setcookie(self::COOKIE, '', [
            'expires' => 1, 'path' => $params['path'], 'secure' => $params['secure'],
            'httponly' => true, 'samesite' => 'Strict',
        ]);
    }

    // A fresh, empty session after end(), under a new id.
    public static function restart(): void
    {
        session_id(session_create_id());
        session_start();
        $_SESSION['csrf'] = bin2hex(random_bytes(32));
    }

    public static function flash(string $kind, string $text): void
    {
        $_SESSION['flash'][] = [$kind, $text];
    }

    /** @return list<array{0: string, 1: string}> */
    public static function takeFlashes(): array
    {
        $flashes = $_SESSION['flash'] ?? [];
        unset($_SESSION['flash']);
        return $flashes;
    }
}
