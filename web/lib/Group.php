<?php
// A nested set or a list of a settings form, with the fields and groups inside it.
declare(strict_types=1);

namespace QzWeb;

final class Group
{
    /** @param list<Field|Group> $items */
    public function __construct(
        public readonly array $path,
        public readonly array $items,
        public readonly ?string $listOf  // a list key: the element name its template names
    ) {
    }

    public function name(): string
    {
        return $this->path[array_key_last($this->path)];
    }

    // A list's default is empty: any entry differs from it.
    public function differs(): bool
    {
        return $this->listOf !== null && $this->items !== [];
    }
}
