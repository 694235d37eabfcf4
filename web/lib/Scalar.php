<?php
// One typed value of a property set as its XML form carries it.
declare(strict_types=1);

namespace QzWeb;

final class Scalar
{
    public function __construct(public readonly string $type, public readonly string $value)
    {
    }
}
