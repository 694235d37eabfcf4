<?php
// What the console knows about the tables (from the settings schema): their
// names, which settings type their objects have, and how objects of the
// three special tables (published resources, administrators, icons) are
// read and written.
declare(strict_types=1);

namespace QzWeb;

final class Kind
{
    // Published kinds that are a block of other resources, not one itself.
    private const PUB_PART_KINDS = ['desktop-size'];
    // Published kinds that hold no other resources.
    private const PUB_LEAF_NAMES = ['application', 'pc-application', 'vdi-application'];

    public function __construct(public readonly int $table)
    {
    }

    public static function published(): int
    {
        return Schema::get()->tableNumber('published');
    }

    public static function icons(): int
    {
        return Schema::get()->tableNumber('icons');
    }

    public static function admins(): int
    {
        return Schema::get()->tableNumber('admins');
    }

    /** @return array<int, array{0: string, 1: string}> tables of settings objects: number => [title, what one is] */
    public static function objectTables(): array
    {
        static $tables = null;
        if ($tables === null) {
            $tables = [];
            foreach (Schema::get()->tablesOfKind('objects') as $number => $table) {
                $type = Schema::get()->objectType((int)($table['objectType'] ?? -1));
                $tables[$number] = [$table['label'], self::inSentence($type['label'] ?? $table['label'])];
            }
        }
        return $tables;
    }

    /** @return array<int, string> tables of single values, changed through batches: number => title */
    public static function valueTables(): array
    {
        return array_map(fn(array $t) => $t['label'], Schema::get()->tablesOfKind('values'));
    }

    /** @return array<int, string> the kinds of published resources: number => what one is */
    public static function pubKinds(): array
    {
        static $kinds = null;
        if ($kinds === null) {
            $kinds = [];
            foreach (Schema::get()->publishedKinds() as $number => $kind) {
                if (!in_array($kind['name'] ?? '', self::PUB_PART_KINDS, true)) {
                    $kinds[$number] = self::inSentence($kind['label'] ?? "kind $number");
                }
            }
        }
        return $kinds;
    }

    /** @return list<int> the kinds that hold no other published resources */
    public static function pubLeafKinds(): array
    {
        return array_keys(array_filter(Schema::get()->publishedKinds(),
            fn(array $kind) => in_array($kind['name'] ?? '', self::PUB_LEAF_NAMES, true)));
    }

    // The number of a published kind by its schema name ("application").
    public static function pubKindNamed(string $name): int
    {
        foreach (Schema::get()->publishedKinds() as $number => $kind) {
            if (($kind['name'] ?? '') === $name) {
                return $number;
            }
        }
        throw new \RuntimeException("the settings schema names no published kind $name");
    }

    /**
     * The settings of an object of this table in the schema: its keys, and
     * what it is (for a published resource, the kind whose keys fit it best).
     * @return array{keys: list<array>, of: string}|null
     */
    public function settingsOf(?PSet $data): ?array
    {
        $schema = Schema::get();
        if ($this->table === self::published()) {
            $names = [];
            foreach (array_keys(self::pubKinds()) as $kind) {
                $names[$kind] = array_column($schema->publishedKind($kind)['keys'] ?? [], 'key');
            }
            $kind = $data === null || $data->entries === [] ? self::pubKindNamed('application')
                : self::guessPubKind($data->names(), $names);
            return ['keys' => $schema->publishedKind($kind)['keys'] ?? [], 'of' => self::pubKinds()[$kind]];
        }
        $type = $this->objectType();
        $entry = $type === null ? null : $schema->objectType($type);
        return $entry === null ? null : ['keys' => $entry['keys'] ?? [], 'of' => self::inSentence($entry['label'] ?? '')];
    }

    // "Terminal server" in a sentence is "terminal server"; "PC" stays.
    private static function inSentence(string $label): string
    {
        return preg_match('/^[A-Z][a-z]/', $label) ? lcfirst($label) : $label;
    }

    // The object type of this table's settings in the schema, or null.
    public function objectType(): ?int
    {
        $type = Schema::get()->table($this->table)['objectType'] ?? null;
        return is_int($type) ? $type : null;
    }

    public function label(): string
    {
        return match ($this->table) {
            self::published() => 'published resource',
            self::admins() => 'administrator',
            self::icons() => 'icon',
            default => self::objectTables()[$this->table][1] ?? "object of table {$this->table}",
        };
    }

    public function listTitle(): string
    {
        return self::objectTables()[$this->table][0] ?? "Table {$this->table}";
    }

    public function listUrl(): string
    {
        return match ($this->table) {
            self::published() => View::url('pub'),
            self::admins() => View::url('admins'),
            self::icons() => View::url('icons'),
            default => View::url('table', ['t' => $this->table]),
        };
    }

    // ['name', 'data', and per table: 'sid' | 'parent', 'previous', 'icon']
    public function read(RemoteSession $session, int $id): array
    {
        return match ($this->table) {
            self::published() => $session->getPubObj($id),
            self::admins() => $session->getAdminObj($id),
            default => $session->getObj($this->table, $id),
        };
    }

    // The default XML this object is compared with, and what it is the default of.
    /** @return array{0: ?string, 1: string} */
    public function defaults(RemoteSession $session, ?PSet $data): array
    {
        if ($this->table === self::admins()) {
            return [$session->adminDefaultXml(), 'administrator account'];
        }
        if ($this->table === self::published()) {
            $defaults = $session->pubDefaults();
            $names = [];
            foreach ($defaults as $kind => $xml) {
                $names[$kind] = PropertyXml::parseOrNull($xml)?->names() ?? [];
            }
            $kind = $data === null ? self::pubKindNamed('application') : self::guessPubKind($data->names(), $names);
            return [$defaults[$kind], self::pubKinds()[$kind]];
        }
        if (isset(self::objectTables()[$this->table])) {
            return [$session->defaultXml($this->table), self::objectTables()[$this->table][1]];
        }
        return [null, ''];
    }

    /** @return array<string, string> the settings a list of this table can be filtered by: path => label */
    public function filterKeys(): array
    {
        $keys = [];
        $walk = function (array $entries, array $path, array $labels) use (&$walk, &$keys): void {
            foreach ($entries as $key) {
                $here = [...$path, $key['key']];
                $named = [...$labels, $key['label'] ?? $key['key']];
                $role = SettingsForm::role($key);
                if ($role === 'value') {
                    $keys[implode('/', $here)] = implode(' / ', $named);
                } elseif ($role === 'block') {
                    $walk($key['keys'] ?? [], $here, $named);
                }
            }
        };
        $walk($this->settingsOf(null)['keys'] ?? [], [], []);
        asort($keys, SORT_NATURAL | SORT_FLAG_CASE);
        return $keys;
    }

    // The stored object does not say which kind of published resource it is:
    // the kind whose default shares the most keys with it.
    /** @param list<string> $names @param array<int, list<string>> $defaultNames kind => keys of its default */
    public static function guessPubKind(array $names, array $defaultNames): int
    {
        $best = self::pubKindNamed('application');
        $bestScore = -1.0;
        foreach ($defaultNames as $kind => $keys) {
            $union = count(array_unique(array_merge($names, $keys)));
            $score = $union === 0 ? 0.0 : count(array_intersect($names, $keys)) / $union;
            if ($score > $bestScore) {
                $best = $kind;
                $bestScore = $score;
            }
        }
        return $best;
    }

    public function update(RemoteSession $session, int $id, string $name, string $data, string $sid): void
    {
        if ($this->table === self::admins()) {
            $session->updateAdminObj($id, $name, $sid, $data);
        } else {
            $session->updateObj($this->table, $id, $name, $data);
        }
    }

    public function delete(RemoteSession $session, int $id, string $name): void
    {
        if ($this->table === self::icons()) {
            $session->deleteIcon($id);
        } else {
            $session->deleteObj($this->table, $id, $name);
        }
    }

    // Objects of this table can be created from a default.
    public function creatable(): bool
    {
        return in_array($this->table, [self::published(), self::admins()], true) || isset(self::objectTables()[$this->table]);
    }
}
