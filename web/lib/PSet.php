<?php
// A property set read from its XML form: named entries in document order.
declare(strict_types=1);

namespace QzWeb;

final class PSet
{
    /** @var list<array{0: string, 1: PSet|Scalar}> in document order */
    public array $entries = [];

    public function get(string $name): PSet|Scalar|null
    {
        $found = null;
        foreach ($this->entries as [$entryName, $node]) {
            if ($entryName === $name) {
                $found = $node;
            }
        }
        return $found;
    }

    public function scalar(string $name): ?string
    {
        $node = $this->get($name);
        return $node instanceof Scalar ? $node->value : null;
    }

    /** @return list<string> distinct names */
    public function names(): array
    {
        return array_values(array_unique(array_map(fn($e) => $e[0], $this->entries)));
    }

    // A list key of a defaults template: {ObjectName, ObjectType} and nothing else.
    public function isTemplateDescriptor(): bool
    {
        $type = $this->scalar('ObjectType');
        return count($this->entries) === 2 && $this->scalar('ObjectName') !== null && $type !== null
            && ctype_digit($type) && (int)$type >= 0xFF000001;
    }
}
