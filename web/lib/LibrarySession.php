<?php
// One logged-on library session, with every call the console makes on it.
declare(strict_types=1);

namespace QzWeb;

use FFI;

final class LibrarySession
{
    private $handle;

    public function __construct(private FFI $ffi, $handle)
    {
        $this->handle = $handle;
    }

    public function __destruct()
    {
        $this->close();
    }

    public function close(): void
    {
        if ($this->handle !== null) {
            $this->ffi->Sett_Disconnect($this->handle);
            $this->handle = null;
        }
    }

    public function errorCode(): int
    {
        $code = $this->ffi->new('int');
        $this->ffi->Sett_GetErrorCode($this->handle, FFI::addr($code));
        return $code->cdata;
    }

    public function errorRecord(): string
    {
        $xml = $this->ffi->new('char *');
        if (!$this->ffi->Sett_GetErrorInfo($this->handle, FFI::addr($xml))) {
            return '';
        }
        return Library::take($this->ffi, $xml);
    }

    private function failure(string $call): SettFailure
    {
        return new SettFailure($call, $this->errorCode(), $this->errorRecord());
    }

    private function check(string $call, int $result): void
    {
        if (!$result) {
            throw $this->failure($call);
        }
    }

    // Enumerations report success even when the command failed; only the
    // error code tells an empty list from a failure.
    private function ids(string $call, callable $run): array
    {
        $xml = $this->ffi->new('char *');
        $ok = $run(FFI::addr($xml));
        $text = Library::take($this->ffi, $xml);
        if (!$ok || $this->errorCode() !== 0) {
            throw $this->failure($call);
        }
        $set = PropertyXml::parse($text);
        $byPosition = [];
        foreach ($set->entries as [$name, $node]) {
            if (preg_match('/^ID_(\d+)$/', $name, $m) && $node instanceof Scalar) {
                $byPosition[(int)$m[1]] = (int)$node->value;
            }
        }
        ksort($byPosition);
        return array_values($byPosition);
    }

    public function enumObjs(int $table): array
    {
        return $this->ids('Sett_EnumObjs', fn($out) => $this->ffi->Sett_EnumObjs($this->handle, $table, $out));
    }

    public function enumPubObjs(int $parent): array
    {
        return $this->ids('Sett_EnumPubObjs', fn($out) => $this->ffi->Sett_EnumPubObjs($this->handle, $parent, $out));
    }

    public function enumAdminObjs(): array
    {
        return $this->ids('Sett_EnumAdminObjs', fn($out) => $this->ffi->Sett_EnumAdminObjs($this->handle, $out));
    }

    public function enumIcons(): array
    {
        return $this->ids('Sett_EnumIcons', fn($out) => $this->ffi->Sett_EnumIcons($this->handle, $out));
    }

    /** @return array{name: string, data: string} */
    public function getObj(int $table, int $id, bool $lock = false): array
    {
        $name = $this->ffi->new('char *');
        $data = $this->ffi->new('char *');
        $nameLength = $this->ffi->new('uint32_t');
        $dataLength = $this->ffi->new('uint32_t');
        $ok = $this->ffi->Sett_GetObj($this->handle, $table, $id, $lock ? 1 : 0, 0, FFI::addr($name),
            FFI::addr($nameLength), FFI::addr($data), FFI::addr($dataLength));
        // A read may hand out its first buffer before it fails.
        $result = ['name' => Library::take($this->ffi, $name, $nameLength->cdata),
                   'data' => Library::take($this->ffi, $data, $dataLength->cdata)];
        $this->check('Sett_GetObj', $ok);
        return $result;
    }

    /** @return array{name: string, data: string, parent: int, previous: int, icon: int} */
    public function getPubObj(int $id): array
    {
        $parent = $this->ffi->new('uint32_t');
        $previous = $this->ffi->new('uint32_t');
        $icon = $this->ffi->new('uint32_t');
        $name = $this->ffi->new('char *');
        $data = $this->ffi->new('char *');
        $nameLength = $this->ffi->new('uint32_t');
        $dataLength = $this->ffi->new('uint32_t');
        $ok = $this->ffi->Sett_GetPubObj($this->handle, $id, 0, FFI::addr($parent), FFI::addr($previous),
            FFI::addr($name), FFI::addr($nameLength), FFI::addr($data), FFI::addr($dataLength), FFI::addr($icon));
        $result = ['name' => Library::take($this->ffi, $name, $nameLength->cdata),
                   'data' => Library::take($this->ffi, $data, $dataLength->cdata),
                   'parent' => $parent->cdata, 'previous' => $previous->cdata, 'icon' => $icon->cdata];
        $this->check('Sett_GetPubObj', $ok);
        return $result;
    }

    /** @return array{name: string, sid: string, data: string} */
    public function getAdminObj(int $id, bool $lock = false): array
    {
        $name = $this->ffi->new('char *');
        $sid = $this->ffi->new('char *');
        $data = $this->ffi->new('char *');
        $nameLength = $this->ffi->new('uint32_t');
        $sidLength = $this->ffi->new('uint32_t');
        $dataLength = $this->ffi->new('uint32_t');
        $ok = $this->ffi->Sett_GetAdminObj($this->handle, $id, $lock ? 1 : 0, FFI::addr($name),
            FFI::addr($nameLength), FFI::addr($sid), FFI::addr($sidLength), FFI::addr($data), FFI::addr($dataLength));
        $result = ['name' => Library::take($this->ffi, $name, $nameLength->cdata),
                   'sid' => Library::take($this->ffi, $sid, $sidLength->cdata),
                   'data' => Library::take($this->ffi, $data, $dataLength->cdata)];
        $this->check('Sett_GetAdminObj', $ok);
        return $result;
    }

    private function newId(): FFI\CData
    {
        $id = $this->ffi->new('uint32_t');
        $id->cdata = 0xFFFFFFFF;  // the service chooses
        return $id;
    }

    public function createObj(int $table, string $name, string $data): int
    {
        $id = $this->newId();
        $this->check('Sett_CreateObj', $this->ffi->Sett_CreateObj($this->handle, $table, 0, $name, $data, FFI::addr($id)));
        return $id->cdata;
    }

    public function createPubObj(int $parent, int $kind, int $previous, string $name, string $data, int $icon): int
    {
        $id = $this->newId();
        $this->check('Sett_CreatePubObj', $this->ffi->Sett_CreatePubObj($this->handle, $parent, $kind, $previous,
            $name, $data, $icon, FFI::addr($id)));
        return $id->cdata;
    }

    public function createAdminObj(string $user, string $sid, string $data): int
    {
        $id = $this->newId();
        $this->check('Sett_CreateAdminObj', $this->ffi->Sett_CreateAdminObj($this->handle, $user, $sid, $data, FFI::addr($id)));
        return $id->cdata;
    }

    public function updateObj(int $table, int $id, string $name, string $data): void
    {
        $this->check('Sett_UpdateObj', $this->ffi->Sett_UpdateObj($this->handle, $table, $id, 0, $name, $data));
    }

    public function updateAdminObj(int $id, string $user, string $sid, string $data): void
    {
        $this->check('Sett_UpdateAdminObj', $this->ffi->Sett_UpdateAdminObj($this->handle, $id, $user, $sid, $data));
    }

    public function deleteObj(int $table, int $id, string $name): void
    {
        $this->check('Sett_DeleteObj', $this->ffi->Sett_DeleteObj($this->handle, $table, $id, 0, $name));
    }

    public function lockObj(int $table, int $id): void
    {
        $this->check('Sett_LockObj', $this->ffi->Sett_LockObj($this->handle, $table, $id));
    }

    public function unlockObj(int $table, int $id): void
    {
        $this->check('Sett_UnlockObj', $this->ffi->Sett_UnlockObj($this->handle, $table, $id));
    }

    // The owner of a lock that another session holds, or null when there is none.
    public function lockedByOther(int $table, int $id): ?string
    {
        $locked = $this->ffi->new('int');
        $this->check('Sett_IsObjLocked', $this->ffi->Sett_IsObjLocked($this->handle, $table, $id, FFI::addr($locked)));
        if ($locked->cdata !== 1) {
            return null;
        }
        $owner = $this->ffi->new('char *');
        $this->check('Sett_GetLockOwner', $this->ffi->Sett_GetLockOwner($this->handle, $table, $id, FFI::addr($owner)));
        return Library::take($this->ffi, $owner);
    }

    // The icon as PNG (the library converts it through libPictConv.so).
    public function iconPng(int $id): string
    {
        $bytes = $this->ffi->new('char *');
        $md5 = $this->ffi->new('char *');
        $length = $this->ffi->new('uint32_t');
        $md5Length = $this->ffi->new('uint32_t');
        $ok = $this->ffi->Sett_GetIcon($this->handle, $id, 1, FFI::addr($bytes), FFI::addr($length),
            FFI::addr($md5), FFI::addr($md5Length));
        Library::take($this->ffi, $md5, $md5Length->cdata);
        $png = Library::take($this->ffi, $bytes, $length->cdata);
        $this->check('Sett_GetIcon', $ok);
        return $png;
    }

    public function createIcon(string $bytes): int
    {
        $length = strlen($bytes);
        $buffer = $this->ffi->new("uint8_t[$length]");
        FFI::memcpy($buffer, $bytes, $length);
        $id = $this->ffi->new('uint32_t');
        $this->check('Sett_CreateIcon', $this->ffi->Sett_CreateIcon($this->handle, $buffer, $length, FFI::addr($id)));
        return $id->cdata;
    }

    public function deleteIcon(int $id): void
    {
        $this->check('Sett_DeleteIcon', $this->ffi->Sett_DeleteIcon($this->handle, $id));
    }

    public function tableData(int $table, int $site): string
    {
        $xml = $this->ffi->new('char *');
        $length = $this->ffi->new('uint32_t');
        $ok = $this->ffi->Sett_GetTableData($this->handle, $table, $site, FFI::addr($xml), FFI::addr($length));
        $text = Library::take($this->ffi, $xml, $length->cdata);
        $this->check('Sett_GetTableData', $ok);
        return $text;
    }

    public function dbServer(): string
    {
        $address = $this->ffi->new('char *');
        $ok = $this->ffi->Sett_GetDBServer($this->handle, FFI::addr($address));
        $text = Library::take($this->ffi, $address);
        $this->check('Sett_GetDBServer', $ok);
        return $text;
    }

    // Commits value jobs in one batch: each job is
    // ['kind' => 'int'|'str', 'table' => T, 'key' => K, 'default' => D, 'value' => V, 'site' => S].
    public function commitBatch(array $jobs): void
    {
        $handle = $this->ffi->new('uint32_t');
        $handle->cdata = $this->ffi->Sett_StartUpdate();
        if ($handle->cdata === 0) {
            throw new SettFailure('Sett_StartUpdate', 0, '', 'no batch could be opened');
        }
        try {
            foreach ($jobs as $job) {
                if ($job['kind'] === 'int') {
                    $this->ffi->Sett_AddToUpdateInt($handle->cdata, $job['table'], $job['key'], (int)$job['default'],
                        (int)$job['value'], $job['site']);
                } else {
                    $this->ffi->Sett_AddToUpdateStr($handle->cdata, $job['table'], $job['key'], (string)$job['default'],
                        (string)$job['value'], $job['site']);
                }
            }
            $this->check('Sett_CommitUpdate', $this->ffi->Sett_CommitUpdate($this->handle, FFI::addr($handle)));
        } finally {
            // Nothing to do after a commit (it ends the batch and clears the handle).
            $this->ffi->Sett_DisposeUpdate(FFI::addr($handle));
        }
    }

    public function export(string $path): void
    {
        $this->check('Sett_Export', $this->ffi->Sett_Export($this->handle, $path));
    }

    public function import(string $path): void
    {
        $this->check('Sett_Import', $this->ffi->Sett_Import($this->handle, $path));
    }
}
