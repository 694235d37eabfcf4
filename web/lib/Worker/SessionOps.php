<?php
// What a session process does for the console: the library calls of its
// one session, the lists (searched, sorted and paged from the pictures of
// the tables), the defaults, and the lock of the form that is open.
//
// The open form's lock: opening an object's page locks the object (unless
// another session holds it) and keeps it locked while the form is open,
// that is until this console session asks for anything other than that
// object's page or its save, logs off or ends.
declare(strict_types=1);

namespace QzWeb\Worker;

use QzWeb\Codes;
use QzWeb\Kind;
use QzWeb\Library;
use QzWeb\LibrarySession;
use QzWeb\Listing;
use QzWeb\ListQuery;
use QzWeb\PropertyXml;
use QzWeb\PSet;
use QzWeb\Schema;
use QzWeb\SettFailure;

final class SessionOps
{
    // Calls passed to the library session as they are, and the table each
    // one changes (its picture is then dropped): its first argument, the
    // table of a kind, all, or none.
    private const CALLS = [
        'getObj' => null, 'getPubObj' => null, 'getAdminObj' => null, 'enumIcons' => null,
        'lockedByOther' => null, 'iconPng' => null, 'tableData' => null, 'dbServer' => null,
        'commitBatch' => null, 'export' => null, 'lockObj' => null, 'unlockObj' => null,
        'createObj' => 'arg0', 'updateObj' => 'arg0', 'deleteObj' => 'arg0',
        'createPubObj' => 'published', 'createAdminObj' => 'admins', 'updateAdminObj' => 'admins',
        'createIcon' => null, 'deleteIcon' => null, 'import' => 'all',
    ];

    /** @var array<int, ObjectIndex> */
    private array $indexes = [];
    private ?PubIndex $pubIndex = null;
    /** @var array<string, string> */
    private array $defaults = [];
    /** @var array{0: int, 1: int}|null the object whose form holds our lock */
    private ?array $formLock = null;

    public function __construct(private LibrarySession $session)
    {
    }

    public function close(): void
    {
        $this->releaseForm();
        $this->session->close();
    }

    /** @return array ['ok' => result] | ['failure' => SettFailure::toArray()] | ['error' => text] */
    public function handle(array $request): array
    {
        $op = $request['op'] ?? '';
        $args = array_values(is_array($request['args'] ?? null) ? $request['args'] : []);
        try {
            if (array_key_exists('form', $request)) {
                $form = $request['form'];
                if ($this->formLock !== null && $this->formLock !== $form) {
                    $this->releaseForm();
                }
            }
            if (is_string($op) && array_key_exists($op, self::CALLS)) {
                $result = $this->session->$op(...$args);
                $this->dropPictures(self::CALLS[$op], $args);
                return ['ok' => $result];
            }
            return match ($op) {
                'openForm' => ['ok' => $this->openForm((int)$args[0], (int)$args[1])],
                'readLocked' => ['ok' => $this->read((int)$args[0], (int)$args[1], true)],
                'list' => ['ok' => $this->listObjects((int)$args[0], ListQuery::fromArray((array)$args[1]), (bool)($args[2] ?? false))],
                'pubList' => ['ok' => $this->listPublished((int)$args[0], ListQuery::fromArray((array)$args[1]), (bool)($args[2] ?? false))],
                'count' => ['ok' => $this->count((int)$args[0])],
                'defaultXml' => ['ok' => $this->defaultXml((int)$args[0])],
                'pubDefaultXml' => ['ok' => $this->pubDefaultXml((int)$args[0])],
                'adminDefaultXml' => ['ok' => $this->cachedDefault('admin', fn() => Library::adminDefaultXml())],
                'pubDefaults' => ['ok' => $this->pubDefaults()],
                default => ['error' => 'not a request this worker serves'],
            };
        } catch (SettFailure $failure) {
            return ['failure' => $failure->toArray()];
        } catch (\ArgumentCountError | \TypeError $e) {
            return ['error' => "bad arguments for $op"];
        }
    }

    private function dropPictures(?string $changes, array $args): void
    {
        if ($changes === 'all') {
            $this->indexes = [];
            $this->pubIndex = null;
        } elseif ($changes === 'arg0') {
            $this->dropPicture((int)$args[0]);
        } elseif ($changes !== null) {
            $this->dropPicture(Schema::get()->tableNumber($changes));
        }
    }

    private function dropPicture(int $table): void
    {
        if ($table === Kind::published()) {
            $this->pubIndex = null;
        }
        unset($this->indexes[$table]);
    }

    // The object, and who else holds its lock (null when we hold it now).
    private function openForm(int $table, int $id): array
    {
        if ($this->formLock !== [$table, $id]) {
            $this->releaseForm();
        }
        $owner = null;
        if ($table !== Kind::icons()) {
            try {
                $this->session->lockObj($table, $id);
                $this->formLock = [$table, $id];
            } catch (SettFailure $failure) {
                if ($failure->errorCode !== Codes::LOCKED) {
                    throw $failure;
                }
                $owner = $failure->lockOwner();
            }
        }
        return ['record' => $this->read($table, $id, $owner === null && $table !== Kind::icons()), 'owner' => $owner];
    }

    // An object as the service holds it now. With the lock ours, the read
    // says so and so never comes from the library's cache of an enumeration.
    private function read(int $table, int $id, bool $locked): array
    {
        return match ($table) {
            Kind::published() => $this->session->getPubObj($id),
            Kind::admins() => $this->session->getAdminObj($id, $locked),
            default => $this->session->getObj($table, $id, $locked),
        };
    }

    private function releaseForm(): void
    {
        if ($this->formLock === null) {
            return;
        }
        [$table, $id] = $this->formLock;
        $this->formLock = null;
        try {
            $this->session->unlockObj($table, $id);
        } catch (SettFailure) {
            // Gone or already free: nothing is held either way.
        }
    }

    private function index(int $table, bool $refresh): ObjectIndex
    {
        $index = $this->indexes[$table] ?? null;
        if ($index === null || $refresh || !$index->fresh()) {
            $defaults = null;
            if ($table === Kind::admins()) {
                $defaults = PropertyXml::parseOrNull($this->cachedDefault('admin', fn() => Library::adminDefaultXml()));
            } elseif (isset(Kind::objectTables()[$table])) {
                $defaults = PropertyXml::parseOrNull($this->defaultXml($table));
            }
            $index = $this->indexes[$table] = ObjectIndex::build($this->session, $table, $defaults);
        }
        return $index;
    }

    private function pubIndex(bool $refresh): PubIndex
    {
        if ($this->pubIndex === null || $refresh || !$this->pubIndex->fresh()) {
            $names = [];
            foreach ($this->pubDefaults() as $kind => $xml) {
                $names[$kind] = PubIndex::topNames($xml);
            }
            $this->pubIndex = PubIndex::build($this->session, $names);
        }
        return $this->pubIndex;
    }

    private function listObjects(int $table, ListQuery $query, bool $refresh): array
    {
        $index = $this->index($table, $refresh);
        return Listing::apply($index->rows($query->key), $query)
            + ['asOf' => $index->builtAt, 'valuesKept' => $index->valuesKept()];
    }

    // One folder's resources in their order, or (searching or filtering)
    // the matches from the whole tree with their folders.
    private function listPublished(int $folder, ListQuery $query, bool $refresh): array
    {
        $index = $this->pubIndex($refresh);
        if ($folder !== 0 && $index->row($folder) === null) {
            $folder = 0;
        }
        $whole = $query->filtering();
        $result = Listing::apply($whole ? $index->all() : $index->childrenOf($folder), $query);
        foreach ($result['rows'] as &$row) {
            $row['trail'] = $whole ? $index->trail($row['id']) : [];
        }
        unset($row);
        return $result + [
            'folder' => $folder,
            'folderName' => $folder === 0 ? '' : $index->row($folder)['name'],
            'trail' => $folder === 0 ? [] : $index->trail($folder),
            'containers' => $index->containers(2000),
            'asOf' => $index->builtAt,
        ];
    }

    // How many objects a table holds; null when it is too large to list.
    private function count(int $table): ?int
    {
        try {
            return $table === Kind::published() ? $this->pubIndex(false)->count() : $this->index($table, false)->count();
        } catch (SettFailure $failure) {
            if (in_array($failure->errorCode, [Codes::SERVICE_TOO_LARGE, Codes::REPLY_TOO_LARGE], true)) {
                return null;
            }
            throw $failure;
        }
    }

    private function defaultXml(int $type): string
    {
        return $this->cachedDefault("type $type", fn() => Library::defaultXml($type));
    }

    private function pubDefaultXml(int $kind): string
    {
        return $this->cachedDefault("pub $kind", fn() => Library::pubDefaultXml($kind));
    }

    /** @return array<int, string> kind => default XML */
    private function pubDefaults(): array
    {
        $all = [];
        foreach (array_keys(Kind::pubKinds()) as $kind) {
            $all[$kind] = $this->pubDefaultXml($kind);
        }
        return $all;
    }

    private function cachedDefault(string $name, callable $make): string
    {
        return $this->defaults[$name] ??= $make();
    }
}
