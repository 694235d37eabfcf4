<?php
// A request the console refuses as it stands (a bad parameter); answered 400.
declare(strict_types=1);

namespace QzWeb;

final class BadRequest extends \RuntimeException
{
}
