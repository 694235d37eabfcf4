<?php
// libqzsett.so through PHP's FFI, loaded only in the worker's session
// processes: every buffer the library hands out released with Sett_FreeMem,
// every failure turned into a SettFailure carrying the error code and record.
declare(strict_types=1);

namespace QzWeb;

use FFI;

final class Library
{
    private static ?FFI $ffi = null;

    // The declarations of qzsett.h as FFI reads them: FFI has no
    // preprocessor, so directives, the export macro and the C++ guard go.
    public static function declarations(string $headerPath): string
    {
        $text = @file_get_contents($headerPath);
        if ($text === false) {
            throw new \RuntimeException("cannot read the library header $headerPath (set QZSETT_HEADER)");
        }
        $text = preg_replace('~/\*.*?\*/~s', '', $text);
        $kept = [];
        $skipping = false;
        $continued = false;
        foreach (explode("\n", $text) as $line) {
            $trimmed = trim($line);
            if ($continued) {
                $continued = str_ends_with($trimmed, '\\');
                continue;
            }
            if (str_starts_with($trimmed, '#ifdef __cplusplus')) {
                $skipping = true;
                continue;
            }
            if ($skipping) {
                $skipping = !str_starts_with($trimmed, '#endif');
                continue;
            }
            if (str_starts_with($trimmed, '#')) {
                $continued = str_ends_with($trimmed, '\\');
                continue;
            }
            $kept[] = str_replace('QZSETT_API ', '', $line);
        }
        $declarations = [];
        foreach (explode(';', implode("\n", $kept)) as $statement) {
            $statement = trim($statement);
            if ($statement !== '' && $statement !== '}') {
                $declarations[] = $statement . ';';
            }
        }
        return implode("\n", $declarations);
    }

    public static function ffi(): FFI
    {
        if (self::$ffi === null) {
            $header = Config::headerPath();
            $ffi = FFI::cdef(self::declarations($header), Config::libraryPath());
            if (!$ffi->Sett_Init()) {
                throw new SettFailure('Sett_Init', 0, '', 'the library could not set up TLS');
            }
            self::$ffi = $ffi;
        }
        return self::$ffi;
    }

    // Opens a session. Without a session the cause of a failure is the
    // calling thread's: its code and record come from the NULL-session forms.
    public static function connect(string $server, string $user, #[\SensitiveParameter] string $password): LibrarySession
    {
        $ffi = self::ffi();
        $error = $ffi->new('int');
        $handle = $ffi->Sett_Connect($user, $password, $server, FFI::addr($error));
        if ($handle === null || FFI::isNull($handle)) {
            $code = $ffi->new('int');
            $ffi->Sett_GetErrorCode(null, FFI::addr($code));
            $xml = $ffi->new('char *');
            $record = $ffi->Sett_GetErrorInfo(null, FFI::addr($xml)) ? self::take($ffi, $xml) : '';
            throw new SettFailure('Sett_Connect', $code->cdata, $record, '', $error->cdata);
        }
        return new LibrarySession($ffi, $handle);
    }

    // Takes a char * the library filled and releases it.
    public static function take(FFI $ffi, $buffer, ?int $length = null): string
    {
        if (FFI::isNull($buffer)) {
            return '';
        }
        $text = $length === null ? FFI::string($buffer) : FFI::string($buffer, $length);
        $ffi->Sett_FreeMem($buffer);
        return $text;
    }

    private static function defaultsCall(string $call, callable $run): string
    {
        $ffi = self::ffi();
        $out = $ffi->new('char *');
        if (!$run($ffi, FFI::addr($out))) {
            throw new SettFailure($call, 0, '', 'the library knows no such type');
        }
        return self::take($ffi, $out);
    }

    public static function defaultXml(int $type): string
    {
        return self::defaultsCall('Sett_GetDefault', fn($ffi, $out) => $ffi->Sett_GetDefault($type, $out, null));
    }

    public static function pubDefaultXml(int $kind): string
    {
        return self::defaultsCall('Sett_GetPubDefault', fn($ffi, $out) => $ffi->Sett_GetPubDefault($kind, $out));
    }

    public static function adminDefaultXml(): string
    {
        return self::defaultsCall('Sett_GetAdminDefault', fn($ffi, $out) => $ffi->Sett_GetAdminDefault($out));
    }
}
