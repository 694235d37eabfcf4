<?php
// A session process's picture of one table: every object's id and name
// (and SID for administrators), and its settings compressed while they fit
// in a bound, from one enumeration. Lists are searched, sorted and paged
// here. A picture is used for FRESH_SECONDS, and dropped at once when this
// session changes the table.
declare(strict_types=1);

namespace QzWeb\Worker;

use QzWeb\Codes;
use QzWeb\Kind;
use QzWeb\LibrarySession;
use QzWeb\PropertyXml;
use QzWeb\PSet;
use QzWeb\Scalar;
use QzWeb\SettFailure;

final class ObjectIndex
{
    public const FRESH_SECONDS = 30;
    // Settings kept for filtering and sorting by a value, compressed.
    public const MAX_KEPT_DATA = 32 * 1024 * 1024;

    /** @var array<string, array<int, ?string>> values by key, made when first asked */
    private array $columns = [];

    /**
     * @param array<int, array> $rows id => ['id', 'name', ...], in the service's order
     * @param ?array<int, string> $data id => compressed settings; null when they did not fit
     */
    private function __construct(
        private array $rows,
        private ?array $data,
        private ?PSet $defaults,
        public readonly float $builtAt
    ) {
    }

    public static function build(LibrarySession $session, int $table, ?PSet $defaults): self
    {
        $admins = $table === Kind::admins();
        // The enumeration brings every object's contents into the library's
        // cache; each get below takes its object out of it again, so later
        // reads go to the service.
        $ids = $admins ? $session->enumAdminObjs() : $session->enumObjs($table);
        $rows = [];
        $data = [];
        $kept = 0;
        foreach ($ids as $id) {
            try {
                $record = $admins ? $session->getAdminObj($id) : $session->getObj($table, $id);
            } catch (SettFailure $failure) {
                if ($failure->errorCode === Codes::SERVICE_NOT_FOUND) {
                    continue;  // deleted since the enumeration
                }
                throw $failure;
            }
            $rows[$id] = ['id' => $id, 'name' => $record['name']] + ($admins ? ['sid' => $record['sid']] : []);
            if ($data !== null) {
                $packed = gzdeflate($record['data'], 1);
                $kept += strlen($packed);
                $data[$id] = $packed;
                if ($kept > self::MAX_KEPT_DATA) {
                    $data = null;
                }
            }
        }
        return new self($rows, $data, $defaults, microtime(true));
    }

    public function fresh(): bool
    {
        return microtime(true) - $this->builtAt < self::FRESH_SECONDS;
    }

    public function count(): int
    {
        return count($this->rows);
    }

    // Whether lists can be filtered and sorted by a settings value.
    public function valuesKept(): bool
    {
        return $this->data !== null;
    }

    /** @return list<array> the rows, with 'value' when a key is asked */
    public function rows(string $key): array
    {
        if ($key === '' || $this->data === null) {
            return array_values($this->rows);
        }
        $column = $this->column($key);
        $rows = [];
        foreach ($this->rows as $id => $row) {
            $rows[] = $row + ['value' => $column[$id] ?? null];
        }
        return $rows;
    }

    /** @return array<int, ?string> */
    private function column(string $key): array
    {
        if (!isset($this->columns[$key])) {
            $path = explode('/', $key);
            $default = $this->defaults === null ? null : self::valueAt($this->defaults, $path);
            $values = [];
            foreach ($this->data as $id => $packed) {
                $text = gzinflate($packed);
                $set = $text === false || trim($text) === '' ? null : PropertyXml::parseOrNull($text);
                $values[$id] = ($set === null ? null : self::valueAt($set, $path)) ?? $default;
            }
            $this->columns = [$key => $values];  // one column at a time is enough
        }
        return $this->columns[$key];
    }

    public static function valueAt(PSet $set, array $path): ?string
    {
        $node = $set;
        foreach ($path as $name) {
            if (!$node instanceof PSet) {
                return null;
            }
            $node = $node->get($name);
        }
        return $node instanceof Scalar ? $node->value : null;
    }
}
