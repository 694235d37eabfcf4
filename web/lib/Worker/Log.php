<?php
// The worker's log: one line per event on standard error. Passwords and
// keys never reach it.
declare(strict_types=1);

namespace QzWeb\Worker;

final class Log
{
    public static function line(string $text): void
    {
        fwrite(STDERR, date('Y-m-d H:i:s') . ' qzweb-worker[' . getmypid() . "]: $text\n");
    }
}
