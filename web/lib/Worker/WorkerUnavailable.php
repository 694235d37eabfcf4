<?php
// No logon through the worker: it does not run ('down'), holds the most
// sessions it may ('full'), or answered nothing usable ('broken').
declare(strict_types=1);

namespace QzWeb\Worker;

final class WorkerUnavailable extends \RuntimeException
{
    public function __construct(public readonly string $why, string $detail = '')
    {
        parent::__construct("the console's worker is unavailable ($why)" . ($detail !== '' ? ": $detail" : ''));
    }
}
