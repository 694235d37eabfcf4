<?php
// Settings of the console and its worker, from the environment of the PHP
// process (php -S passes its own; php-fpm takes env[...] lines of the pool;
// the worker is started with the same values).
declare(strict_types=1);

namespace QzWeb;

final class Config
{
    public const DEFAULT_PORT = 20001;

    private static function env(string $name): ?string
    {
        $value = getenv($name);
        return $value === false || $value === '' ? null : $value;
    }

    private static function positive(string $name, int $default, int $max): int
    {
        $value = self::env($name);
        return $value !== null && ctype_digit($value) && (int)$value > 0 ? min((int)$value, $max) : $default;
    }

    // QZSETT_LIBRARY: the library file (default: the loader finds Wire::LIBRARY_FILE).
    public static function libraryPath(): string
    {
        return self::env('QZSETT_LIBRARY') ?? Wire::LIBRARY_FILE;
    }

    // QZSETT_HEADER: qzsett.h, whose declarations FFI binds.
    public static function headerPath(): string
    {
        $given = self::env('QZSETT_HEADER');
        if ($given !== null) {
            return $given;
        }
        foreach ([dirname(__DIR__, 2) . '/include/qzsett.h', '/usr/local/include/qzsett.h', '/usr/include/qzsett.h'] as $path) {
            if (is_file($path)) {
                return $path;
            }
        }
        return '/usr/local/include/qzsett.h';
    }

    // QZSETT_SCHEMA: the settings schema (share/qzsett/schema.json).
    public static function schemaPath(): string
    {
        $given = self::env('QZSETT_SCHEMA');
        if ($given !== null) {
            return $given;
        }
        foreach ([dirname(__DIR__, 2) . '/share/qzsett/schema.json', '/usr/local/share/qzsett/schema.json',
                  '/usr/share/qzsett/schema.json'] as $path) {
            if (is_file($path)) {
                return $path;
            }
        }
        return '/usr/local/share/qzsett/schema.json';
    }

    /**
     * QZWEB_SERVERS (a comma-separated list) or QZWEB_SERVER: the settings
     * services the console logs on to, as "host" or "host:port". Visitors
     * choose among these only; the first is the default.
     * @return list<string>
     */
    public static function servers(): array
    {
        $servers = [];
        foreach (explode(',', self::env('QZWEB_SERVERS') ?? self::env('QZWEB_SERVER') ?? '127.0.0.1') as $server) {
            $server = trim($server);
            if (self::validServer($server) && !in_array($server, $servers, true)) {
                $servers[] = $server;
            }
        }
        return $servers;
    }

    public static function validServer(string $server): bool
    {
        return preg_match('/^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})(?::(\d{1,5}))?$/', $server, $m) === 1
            && (!isset($m[1]) || ((int)$m[1] >= 1 && (int)$m[1] <= 65535));
    }

    // QZWEB_IDLE_SECONDS: a session unused this long ends (default 15 minutes).
    public static function idleSeconds(): int
    {
        return self::positive('QZWEB_IDLE_SECONDS', 900, 7 * 86400);
    }

    // QZWEB_LOGON_FAILURES: failed logons one visitor may make before the
    // console makes it wait (default 5); below the service's own limit, so
    // one visitor alone never makes the service hold back this console.
    public static function logonFailures(): int
    {
        return self::positive('QZWEB_LOGON_FAILURES', 5, 1000);
    }

    // QZWEB_MAX_SESSIONS: console sessions the worker holds at once (default 32).
    public static function maxSessions(): int
    {
        return self::positive('QZWEB_MAX_SESSIONS', 32, 10000);
    }

    // QZWEB_STATE_DIR: a private folder for the session files, the logon
    // counts, and the worker's sockets.
    public static function stateDir(): string
    {
        return self::privateDir(self::env('QZWEB_STATE_DIR') ?? sys_get_temp_dir() . '/qzweb-' . posix_geteuid());
    }

    public static function workerDir(): string
    {
        return self::privateDir(self::stateDir() . '/worker');
    }

    private static function privateDir(string $dir): string
    {
        if (!is_dir($dir) && !@mkdir($dir, 0700, true) && !is_dir($dir)) {
            throw new \RuntimeException("cannot create the state folder $dir");
        }
        $stat = stat($dir);
        if ($stat === false || $stat['uid'] !== posix_geteuid() || ($stat['mode'] & 0077) !== 0) {
            throw new \RuntimeException("the state folder $dir must belong to this user and be private (mode 0700)");
        }
        return $dir;
    }
}
