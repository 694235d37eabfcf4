<?php
// The console's own limit on failed logons, per visitor (the address the
// request came from). After the free failures a visitor waits before the
// next try, 30 s doubling with each further failure up to 15 minutes; those
// tries never reach the service. A visitor quiet for longer than the
// longest wait starts again from zero, as does one that logs on.
//
// The counts live in one file of the state folder, changed under a lock.
declare(strict_types=1);

namespace QzWeb;

final class LogonLimit
{
    private const FIRST_WAIT = 30;
    private const LONGEST_WAIT = 900;
    // Bounds the file whatever addresses come.
    private const MAX_VISITORS = 10000;

    // Seconds the visitor must still wait; 0 when it may try now.
    public static function waitFor(string $visitor, ?int $now = null): int
    {
        return self::change(function (array &$all, int $now) use ($visitor): int {
            return self::wait($all[$visitor] ?? null, $now);
        }, $now);
    }

    // Counts a refused password; returns the wait it imposes (0: none yet).
    public static function failed(string $visitor, ?int $now = null): int
    {
        return self::change(function (array &$all, int $now) use ($visitor): int {
            $entry = $all[$visitor] ?? ['failures' => 0, 'last' => 0];
            $entry = ['failures' => $entry['failures'] + 1, 'last' => $now];
            unset($all[$visitor]);
            $all[$visitor] = $entry;  // the most recent last, for pruning
            if (count($all) > self::MAX_VISITORS) {
                array_shift($all);
            }
            return self::wait($entry, $now);
        }, $now);
    }

    public static function succeeded(string $visitor): void
    {
        self::change(function (array &$all) use ($visitor): int {
            unset($all[$visitor]);
            return 0;
        });
    }

    private static function wait(?array $entry, int $now): int
    {
        if ($entry === null) {
            return 0;
        }
        $over = $entry['failures'] - Config::logonFailures();
        if ($over < 0) {
            return 0;
        }
        $window = min(self::LONGEST_WAIT, self::FIRST_WAIT << min($over, 20));
        return max(0, $entry['last'] + $window - $now);
    }

    private static function change(callable $change, ?int $now = null): int
    {
        $now ??= time();
        $path = Config::stateDir() . '/logon-failures.json';
        $old = umask(0077);
        $handle = fopen($path, 'c+');
        umask($old);
        if ($handle === false) {
            throw new \RuntimeException("cannot open $path");
        }
        try {
            flock($handle, LOCK_EX);
            $all = json_decode(stream_get_contents($handle) ?: '[]', true);
            $all = is_array($all) ? $all : [];
            // Forget visitors whose last failure is older than the longest wait.
            $all = array_filter($all, fn($e) => is_array($e) && is_int($e['failures'] ?? null) && is_int($e['last'] ?? null)
                && $now - $e['last'] <= self::LONGEST_WAIT);
            $result = $change($all, $now);
            ftruncate($handle, 0);
            rewind($handle);
            fwrite($handle, json_encode($all));
            fflush($handle);
            return $result;
        } finally {
            flock($handle, LOCK_UN);
            fclose($handle);
        }
    }
}
