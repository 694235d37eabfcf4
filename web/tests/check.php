<?php
// What the console's PHP tests share: check() counts failures, finish()
// reports them and sets the exit status (0 all passed, 1 a check failed).
declare(strict_types=1);

require_once dirname(__DIR__) . '/lib/bootstrap.php';

$GLOBALS['failures'] = 0;

function check(bool $ok, string $what): void
{
    if (!$ok) {
        ++$GLOBALS['failures'];
        echo "FAILED: $what\n";
    }
}

function finish(): never
{
    $failures = $GLOBALS['failures'];
    echo $failures === 0 ? "all checks passed\n" : "$failures check(s) failed\n";
    exit($failures === 0 ? 0 : 1);
}
