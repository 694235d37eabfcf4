<?php
// The console session's library session, held by its session process in
// the worker: the calls a page makes, each one a round trip on the
// request's connection to that process.
declare(strict_types=1);

namespace QzWeb;

use QzWeb\Worker\Client;

final class RemoteSession
{
    public function __construct(private Client $client)
    {
    }

    public function close(): void
    {
        $this->client->close();
    }

    public function logOff(): void
    {
        $this->client->logOff();
    }

    /** @return array{total: int, matched: int, page: int, pages: int, rows: list<array>, asOf: float, valuesKept: bool} */
    public function listObjects(int $table, ListQuery $query, bool $refresh = false): array
    {
        return $this->client->call('list', [$table, $query->toArray(), $refresh]);
    }

    /** @return array the page of the published tree (see SessionOps::listPublished) */
    public function listPublished(int $folder, ListQuery $query, bool $refresh = false): array
    {
        return $this->client->call('pubList', [$folder, $query->toArray(), $refresh]);
    }

    // How many objects a table holds; null when it is too large to list.
    public function count(int $table): ?int
    {
        return $this->client->call('count', [$table]);
    }

    /** @return array{record: array, owner: ?string} the object, and who else holds its lock */
    public function openForm(int $table, int $id): array
    {
        return $this->client->call('openForm', [$table, $id]);
    }

    // An object this session has just locked, read from the service (never
    // from the library's cache): what a save compares and changes.
    public function readLocked(int $table, int $id): array
    {
        return $this->client->call('readLocked', [$table, $id]);
    }

    /** @return array{name: string, data: string} */
    public function getObj(int $table, int $id): array
    {
        return $this->client->call('getObj', [$table, $id]);
    }

    /** @return array{name: string, data: string, parent: int, previous: int, icon: int} */
    public function getPubObj(int $id): array
    {
        return $this->client->call('getPubObj', [$id]);
    }

    /** @return array{name: string, sid: string, data: string} */
    public function getAdminObj(int $id): array
    {
        return $this->client->call('getAdminObj', [$id]);
    }

    public function createObj(int $table, string $name, string $data): int
    {
        return $this->client->call('createObj', [$table, $name, $data]);
    }

    public function createPubObj(int $parent, int $kind, int $previous, string $name, string $data, int $icon): int
    {
        return $this->client->call('createPubObj', [$parent, $kind, $previous, $name, $data, $icon]);
    }

    public function createAdminObj(string $user, string $sid, string $data): int
    {
        return $this->client->call('createAdminObj', [$user, $sid, $data]);
    }

    public function updateObj(int $table, int $id, string $name, string $data): void
    {
        $this->client->call('updateObj', [$table, $id, $name, $data]);
    }

    public function updateAdminObj(int $id, string $user, string $sid, string $data): void
    {
        $this->client->call('updateAdminObj', [$id, $user, $sid, $data]);
    }

    public function deleteObj(int $table, int $id, string $name): void
    {
        $this->client->call('deleteObj', [$table, $id, $name]);
    }

    public function lockObj(int $table, int $id): void
    {
        $this->client->call('lockObj', [$table, $id]);
    }

    public function lockedByOther(int $table, int $id): ?string
    {
        return $this->client->call('lockedByOther', [$table, $id]);
    }

    /** @return list<int> */
    public function enumIcons(): array
    {
        return $this->client->call('enumIcons');
    }

    public function iconPng(int $id): string
    {
        return $this->client->call('iconPng', [$id]);
    }

    public function createIcon(string $bytes): int
    {
        return $this->client->call('createIcon', [$bytes]);
    }

    public function deleteIcon(int $id): void
    {
        $this->client->call('deleteIcon', [$id]);
    }

    public function tableData(int $table, int $site): string
    {
        return $this->client->call('tableData', [$table, $site]);
    }

    public function dbServer(): string
    {
        return $this->client->call('dbServer');
    }

    public function commitBatch(array $jobs): void
    {
        $this->client->call('commitBatch', [$jobs]);
    }

    public function export(string $path): void
    {
        $this->client->call('export', [$path]);
    }

    public function import(string $path): void
    {
        $this->client->call('import', [$path]);
    }

    public function defaultXml(int $type): string
    {
        return $this->client->call('defaultXml', [$type]);
    }

    public function pubDefaultXml(int $kind): string
    {
        return $this->client->call('pubDefaultXml', [$kind]);
    }

    /** @return array<int, string> kind => default XML */
    public function pubDefaults(): array
    {
        return $this->client->call('pubDefaults');
    }

    public function adminDefaultXml(): string
    {
        return $this->client->call('adminDefaultXml');
    }
}
