<?php
// Settings of the console, from the environment of the PHP process (php -S
// passes its own; php-fpm takes env[...] lines of the pool).
declare(strict_types=1);

namespace QzWeb;

final class Config
{
    private static function env(string $name): ?string
    {
        $value = getenv($name);
        return $value === false || $value === '' ? null : $value;
    }

    // QZSETT_LIBRARY: the library file (default: the loader finds libqzsett.so.15).
    public static function libraryPath(): string
    {
        return self::env('QZSETT_LIBRARY') ?? 'libqzsett.so.15';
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

    // QZWEB_SERVER: what the logon form offers as the server.
    public static function defaultServer(): string
    {
        return self::env('QZWEB_SERVER') ?? '127.0.0.1';
    }

    // QZWEB_IDLE_SECONDS: a session unused this long ends (default 15 minutes).
    public static function idleSeconds(): int
    {
        $value = self::env('QZWEB_IDLE_SECONDS');
        return $value !== null && ctype_digit($value) && (int)$value > 0 ? (int)$value : 900;
    }

    // QZWEB_STATE_DIR: a private folder for the session files and the key
    // that encrypts the password inside them.
    public static function stateDir(): string
    {
        $dir = self::env('QZWEB_STATE_DIR') ?? sys_get_temp_dir() . '/qzweb-' . posix_geteuid();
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
