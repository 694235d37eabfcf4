<?php
// The worker's channel broke: closed, timed out, or a frame that is not one.
declare(strict_types=1);

namespace QzWeb\Worker;

final class ChannelError extends \RuntimeException
{
}
