<?php
// A session process's picture of the published tree: every resource's
// name, folder, place among its siblings, icon and kind, walked level by
// level from the top. Applications hold no resources, so the walk asks for
// the children of the other kinds only: one enumeration per folder or
// desktop, whatever the number of applications.
declare(strict_types=1);

namespace QzWeb\Worker;

use QzWeb\Kind;
use QzWeb\LibrarySession;

final class PubIndex
{
    public const MAX_DEPTH = 32;

    /**
     * @param array<int, array> $rows id => ['id', 'name', 'parent', 'icon', 'kind', 'order', 'depth']
     * @param array<int, list<int>> $children folder id (0 the top) => ids in order
     */
    private function __construct(private array $rows, private array $children, public readonly float $builtAt)
    {
    }

    /** @param array<int, list<string>> $defaultNames kind => the keys of its default */
    public static function build(LibrarySession $session, array $defaultNames): self
    {
        $rows = [];
        $children = [];
        $queue = [[0, 0]];
        while ($queue) {
            [$parent, $depth] = array_shift($queue);
            foreach ($session->enumPubObjs($parent) as $id) {
                if (isset($rows[$id])) {
                    continue;  // a damaged chain must not loop
                }
                $record = $session->getPubObj($id);
                $kind = Kind::guessPubKind(self::topNames($record['data']), $defaultNames);
                $rows[$id] = ['id' => $id, 'name' => $record['name'], 'parent' => $parent, 'icon' => $record['icon'],
                              'kind' => $kind, 'order' => count($children[$parent] ?? []), 'depth' => $depth];
                $children[$parent][] = $id;
                if ($depth < self::MAX_DEPTH && !in_array($kind, Kind::pubLeafKinds(), true)) {
                    $queue[] = [$id, $depth + 1];
                }
            }
        }
        return new self($rows, $children, microtime(true));
    }

    // The keys at the top of a settings text, read as a stream.
    public static function topNames(string $xml): array
    {
        if (trim($xml) === '') {
            return [];
        }
        $reader = new \XMLReader();
        if (!@$reader->XML($xml, null, LIBXML_NONET)) {
            return [];
        }
        $names = [];
        while (@$reader->read()) {
            if ($reader->nodeType === \XMLReader::ELEMENT && $reader->depth === 1) {
                $names[$reader->name] = true;
            }
        }
        $reader->close();
        return array_keys($names);
    }

    public function fresh(): bool
    {
        return microtime(true) - $this->builtAt < ObjectIndex::FRESH_SECONDS;
    }

    public function count(): int
    {
        return count($this->rows);
    }

    public function row(int $id): ?array
    {
        return $this->rows[$id] ?? null;
    }

    /** @return list<array> the resources of one folder, in their order */
    public function childrenOf(int $folder): array
    {
        return array_map(fn(int $id) => $this->rows[$id], $this->children[$folder] ?? []);
    }

    /** @return list<array> every resource */
    public function all(): array
    {
        return array_values($this->rows);
    }

    /** @return list<array{0: int, 1: string}> the folders from the top down to $id, without it */
    public function trail(int $id): array
    {
        $trail = [];
        $seen = [];
        $parent = $this->rows[$id]['parent'] ?? 0;
        while ($parent !== 0 && isset($this->rows[$parent]) && !isset($seen[$parent])) {
            $seen[$parent] = true;
            array_unshift($trail, [$parent, $this->rows[$parent]['name']]);
            $parent = $this->rows[$parent]['parent'];
        }
        return $trail;
    }

    /** @return list<array{0: int, 1: string}> the resources that can hold others, in tree order */
    public function containers(int $max): array
    {
        $out = [];
        $walk = function (int $parent) use (&$walk, &$out, $max): void {
            foreach ($this->children[$parent] ?? [] as $id) {
                if (count($out) >= $max) {
                    return;
                }
                $row = $this->rows[$id];
                if (!in_array($row['kind'], Kind::pubLeafKinds(), true)) {
                    $out[] = [$id, str_repeat('  ', $row['depth']) . $row['name']];
                    $walk($id);
                }
            }
        };
        $walk(0);
        return $out;
    }
}
