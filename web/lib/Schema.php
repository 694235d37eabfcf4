<?php
// The settings schema (share/qzsett/schema.json, see docs/schema.md): the
// tables, and for every object type and published kind its keys with label,
// help, kind, default, range, allowed values and list layout. The console
// builds its forms and names its tables from it.
declare(strict_types=1);

namespace QzWeb;

final class Schema
{
    public const FORMAT = 1;

    private static ?self $loaded = null;

    /** @var array<int, array> */
    private array $types = [];
    /** @var array<int, array> */
    private array $kinds = [];
    /** @var array<int, array> */
    private array $tables = [];

    private function __construct(array $json)
    {
        foreach ($json['objectTypes'] ?? [] as $type) {
            if (is_array($type) && is_int($type['type'] ?? null)) {
                $this->types[$type['type']] = $type;
            }
        }
        foreach ($json['publishedKinds'] ?? [] as $kind) {
            if (is_array($kind) && is_int($kind['kind'] ?? null)) {
                $this->kinds[$kind['kind']] = $kind;
            }
        }
        foreach ($json['tables'] ?? [] as $table) {
            if (is_array($table) && is_int($table['table'] ?? null)) {
                $this->tables[$table['table']] = $table;
            }
        }
    }

    public static function get(): self
    {
        if (self::$loaded === null) {
            $path = Config::schemaPath();
            $text = @file_get_contents($path);
            $json = $text === false ? null : json_decode($text, true, 64);
            if (!is_array($json) || ($json['format'] ?? null) !== self::FORMAT) {
                throw new \RuntimeException("the settings schema $path is missing or not of format " . self::FORMAT
                    . ' (set QZSETT_SCHEMA)');
            }
            self::$loaded = new self($json);
        }
        return self::$loaded;
    }

    // For tests: a schema from its text.
    public static function fromText(string $text): self
    {
        $json = json_decode($text, true, 64);
        return new self(is_array($json) ? $json : []);
    }

    public function objectType(int $type): ?array
    {
        return $this->types[$type] ?? null;
    }

    public function publishedKind(int $kind): ?array
    {
        return $this->kinds[$kind] ?? null;
    }

    /** @return array<int, array> kind => entry */
    public function publishedKinds(): array
    {
        return $this->kinds;
    }

    public function table(int $table): ?array
    {
        return $this->tables[$table] ?? null;
    }

    /** @return array<int, array> number => entry, in number order, of one kind ("objects", "values", ...) */
    public function tablesOfKind(string $kind): array
    {
        return array_filter($this->tables, fn(array $t) => ($t['kind'] ?? '') === $kind);
    }

    // The number of the one table of a kind ("published", "icons", "admins").
    public function tableNumber(string $kind): int
    {
        foreach ($this->tables as $number => $table) {
            if (($table['kind'] ?? '') === $kind) {
                return $number;
            }
        }
        throw new \RuntimeException("the settings schema names no table of kind $kind");
    }

    // The keys of an object type, for the element types of lists too; [] when unknown.
    public function keysOfType(int $type): array
    {
        return $this->types[$type]['keys'] ?? [];
    }
}
