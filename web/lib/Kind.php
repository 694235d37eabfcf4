<?php
// What the console knows about the tables: their names, which default
// settings type their objects have, and how objects of the three special
// tables (published resources, administrators, icons) are read and written.
declare(strict_types=1);

namespace QzWeb;

final class Kind
{
    public const PUBLISHED = 17;
    public const ICONS = 31;
    public const ADMINS = 33;

    // Tables of objects whose settings type has the table's number, the way
    // the service's own tools store terminal servers in table 1.
    public const OBJECT_TABLES = [
        1 => ['Terminal servers', 'terminal server'],
        2 => ['VDI hosts', 'VDI host'],
        3 => ['Gateways', 'gateway'],
        4 => ['PCs', 'PC'],
        5 => ['VDI templates', 'VDI template'],
        7 => ['Backup publishing agents', 'backup publishing agent'],
        9 => ['Sites', 'site'],
        15 => ['VDI pools', 'VDI pool'],
        19 => ['Server groups', 'server group'],
        30 => ['Client rules', 'client rule'],
    ];

    // Tables of single values, changed through batches.
    public const VALUE_TABLES = [
        22 => 'Load balancing',
        23 => 'Connection and authentication',
        24 => 'Universal scanning',
        25 => 'Universal printing',
        26 => 'System settings',
        28 => 'Farm-wide VDI settings',
        29 => 'Reporting',
        39 => 'HTML5 gateway user interface',
        40 => 'High-availability load balancer',
    ];

    // Kinds of published objects that Sett_GetPubDefault builds whole
    // (kind 3 is only the desktop size block).
    public const PUB_KINDS = [
        1 => 'folder',
        2 => 'application',
        4 => 'VDI desktop',
        5 => 'PC desktop',
        6 => 'application on a PC',
        7 => 'application in a VDI desktop',
    ];

    // Kinds that hold no other published resources.
    public const PUB_LEAF_KINDS = [2, 6, 7];

    public function __construct(public readonly int $table)
    {
    }

    public function label(): string
    {
        return match ($this->table) {
            self::PUBLISHED => 'published resource',
            self::ADMINS => 'administrator',
            self::ICONS => 'icon',
            default => self::OBJECT_TABLES[$this->table][1] ?? "object of table {$this->table}",
        };
    }

    public function listTitle(): string
    {
        return self::OBJECT_TABLES[$this->table][0] ?? "Table {$this->table}";
    }

    public function listUrl(): string
    {
        return match ($this->table) {
            self::PUBLISHED => View::url('pub'),
            self::ADMINS => View::url('admins'),
            self::ICONS => View::url('icons'),
            default => View::url('table', ['t' => $this->table]),
        };
    }

    // ['name', 'data', and per table: 'sid' | 'parent', 'previous', 'icon']
    public function read(RemoteSession $session, int $id): array
    {
        return match ($this->table) {
            self::PUBLISHED => $session->getPubObj($id),
            self::ADMINS => $session->getAdminObj($id),
            default => $session->getObj($this->table, $id),
        };
    }

    // The default XML this object is compared with, and what it is the default of.
    /** @return array{0: ?string, 1: string} */
    public function defaults(RemoteSession $session, ?PSet $data): array
    {
        if ($this->table === self::ADMINS) {
            return [$session->adminDefaultXml(), 'administrator account'];
        }
        if ($this->table === self::PUBLISHED) {
            $defaults = $session->pubDefaults();
            $names = [];
            foreach ($defaults as $kind => $xml) {
                $names[$kind] = PropertyXml::parseOrNull($xml)?->names() ?? [];
            }
            $kind = $data === null ? 2 : self::guessPubKind($data->names(), $names);
            return [$defaults[$kind], self::PUB_KINDS[$kind]];
        }
        if (isset(self::OBJECT_TABLES[$this->table])) {
            return [$session->defaultXml($this->table), self::OBJECT_TABLES[$this->table][1]];
        }
        return [null, ''];
    }

    /** @return array<string, string> the settings a list of this table can be filtered by: path => label */
    public function filterKeys(RemoteSession $session): array
    {
        [$xml] = $this->defaults($session, null);
        $defaults = $xml === null ? null : PropertyXml::parseOrNull($xml);
        if ($defaults === null) {
            return [];
        }
        $keys = [];
        foreach (Form::fields(Form::build(null, $defaults)) as $field) {
            if ($field->editable() && !$field->inList) {
                $keys[implode('/', $field->path)] = implode(' / ', $field->path);
            }
        }
        return $keys;
    }

    // The stored object does not say which kind of published resource it is:
    // the kind whose default shares the most keys with it.
    /** @param list<string> $names @param array<int, list<string>> $defaultNames kind => keys of its default */
    public static function guessPubKind(array $names, array $defaultNames): int
    {
        $best = 2;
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
        if ($this->table === self::ADMINS) {
            $session->updateAdminObj($id, $name, $sid, $data);
        } else {
            $session->updateObj($this->table, $id, $name, $data);
        }
    }

    public function delete(RemoteSession $session, int $id, string $name): void
    {
        if ($this->table === self::ICONS) {
            $session->deleteIcon($id);
        } else {
            $session->deleteObj($this->table, $id, $name);
        }
    }

    // Objects of this table can be created from a default.
    public function creatable(): bool
    {
        return in_array($this->table, [self::PUBLISHED, self::ADMINS], true) || isset(self::OBJECT_TABLES[$this->table]);
    }
}
