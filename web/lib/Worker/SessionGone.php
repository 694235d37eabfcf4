<?php
// The session process of a console session no longer answers: it ended
// (idle, logged off, worker restarted) or broke.
declare(strict_types=1);

namespace QzWeb\Worker;

final class SessionGone extends \RuntimeException
{
}
