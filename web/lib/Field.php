<?php
// One value of a settings form: its path of keys, type, stored value and default.
declare(strict_types=1);

namespace QzWeb;

final class Field
{
    public function __construct(
        public readonly array $path,
        public readonly string $type,
        public readonly ?string $value,    // null: the object does not store it
        public readonly ?string $default,  // null: the type's default has no such key
        public readonly bool $inList
    ) {
    }

    public function name(): string
    {
        return $this->path[array_key_last($this->path)];
    }

    public function editable(): bool
    {
        return in_array($this->type, PropertyXml::EDITABLE, true) && count($this->path) <= 32;
    }

    public function shown(): string
    {
        return $this->value ?? $this->default ?? '';
    }

    public function differs(): bool
    {
        return $this->value !== null && $this->default !== null
            && !Form::sameValue($this->type, $this->value, $this->default);
    }

    // The form input's name: v[A][B].
    public function inputName(): string
    {
        return 'v' . implode('', array_map(fn($k) => '[' . $k . ']', $this->path));
    }

    public function id(): string
    {
        return 'f-' . implode('-', array_map('bin2hex', $this->path));
    }
}
