<?php
// A PHP front end over libqzsett.so through PHP's FFI: logs on, enumerates a
// table, reads its first object, and releases every buffer the library hands
// out with Sett_FreeMem.
//
//   QZSETT_USER=admin QZSETT_PASSWORD=... php qzsett_example.php [SERVER] [TABLE]
//
// SERVER is "host" or "host:port" (default 127.0.0.1), TABLE defaults to 1.
// The password is read from the environment only, never from the command line.
// QZSETT_LIBRARY names the library (default libqzsett.so.15 from the loader's
// search path), QZSETT_HEADER the header (default include/qzsett.h of this tree).
// Exit status: 0 done, 1 a call failed, 2 bad usage, 3 no session.

declare(strict_types=1);

// The declarations of qzsett.h as FFI reads them: FFI has no preprocessor,
// so directives, the export macro and the C++ guard are left out. FFI binds
// every declared function at once, so only the functions named are kept
// (with every typedef).
function qzsett_declarations(string $headerPath, array $functions): string
{
    $text = file_get_contents($headerPath);
    if ($text === false) {
        throw new RuntimeException("cannot read $headerPath");
    }
    $text = preg_replace('~/\*.*?\*/~s', '', $text);
    $kept = [];
    $skipping = false;
    $continued = false;
    foreach (explode("\n", $text) as $line) {
        $trimmed = trim($line);
        if ($continued) {
            // The rest of a directive that ended in a backslash.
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
        if ($statement === '' || $statement === '}') {
            continue;
        }
        $isWanted = preg_match('~\b(Sett_\w+)\s*\(~', $statement, $m) && in_array($m[1], $functions, true);
        if (str_starts_with($statement, 'typedef') || $isWanted) {
            $declarations[] = $statement . ';';
        }
    }
    return implode("\n", $declarations);
}

// The error code and error record of the last failed call on the session.
function qzsett_fail(FFI $qz, $session, string $call): int
{
    $code = FFI::new('int');
    $qz->Sett_GetErrorCode($session, FFI::addr($code));
    $record = $qz->new('char *');
    $info = '';
    if ($qz->Sett_GetErrorInfo($session, FFI::addr($record)) && !FFI::isNull($record)) {
        $info = FFI::string($record);
        $qz->Sett_FreeMem($record);
    }
    fprintf(STDERR, "%s failed, error code %d\n%s\n", $call, $code->cdata, $info);
    return 1;
}

function main(array $argv): int
{
    $server = $argv[1] ?? '127.0.0.1';
    $table = $argv[2] ?? '1';
    if (!ctype_digit($table) || (int)$table > 0xFFFFFFFF || count($argv) > 3) {
        fwrite(STDERR, "usage: php qzsett_example.php [SERVER] [TABLE]\n");
        return 2;
    }
    $table = (int)$table;
    $user = getenv('QZSETT_USER');
    $password = getenv('QZSETT_PASSWORD');
    if ($user === false || $user === '' || $password === false) {
        fwrite(STDERR, "set QZSETT_USER and QZSETT_PASSWORD\n");
        return 2;
    }
    $header = getenv('QZSETT_HEADER') ?: dirname(__DIR__, 2) . '/include/qzsett.h';
    $library = getenv('QZSETT_LIBRARY') ?: 'libqzsett.so.15';
    $used = ['Sett_Init', 'Sett_Shutdown', 'Sett_FreeMem', 'Sett_GetErrorCode', 'Sett_GetErrorInfo',
             'Sett_Connect', 'Sett_Disconnect', 'Sett_EnumObjs', 'Sett_GetObj'];
    $qz = FFI::cdef(qzsett_declarations($header, $used), $library);

    if (!$qz->Sett_Init()) {
        fwrite(STDERR, "Sett_Init failed\n");
        return 3;
    }
    $error = FFI::new('int');
    $session = $qz->Sett_Connect($user, $password, $server, FFI::addr($error));
    if ($session === null || FFI::isNull($session)) {
        fprintf(STDERR, "Sett_Connect to %s failed, error %d\n", $server, $error->cdata);
        $qz->Sett_Shutdown();
        return 3;
    }
    echo "logged on to $server as $user\n";
    $status = list_and_read($qz, $session, $table);
    $qz->Sett_Disconnect($session);
    $qz->Sett_Shutdown();
    echo $status === 0 ? "logged off\n" : '';
    return $status;
}

function list_and_read(FFI $qz, $session, int $table): int
{
    $xml = $qz->new('char *');
    $ok = $qz->Sett_EnumObjs($session, $table, FFI::addr($xml));
    $list = FFI::isNull($xml) ? '' : FFI::string($xml);
    $qz->Sett_FreeMem($xml);
    $code = FFI::new('int');
    $qz->Sett_GetErrorCode($session, FFI::addr($code));
    if (!$ok || $code->cdata !== 0) {
        return qzsett_fail($qz, $session, 'Sett_EnumObjs');
    }
    // ID_0, ID_1, ... in the list's own order.
    preg_match_all('~<ID_(\d+)\b[^>]*>(\d+)</ID_\d+>~', $list, $matches, PREG_SET_ORDER);
    usort($matches, fn($a, $b) => (int)$a[1] <=> (int)$b[1]);
    $ids = array_map(fn($m) => (int)$m[2], $matches);
    printf("table %d holds %d object(s): %s\n", $table, count($ids), implode(', ', $ids));
    if (!$ids) {
        return 0;
    }

    $name = $qz->new('char *');
    $data = $qz->new('char *');
    $nameLength = $qz->new('uint32_t');
    $dataLength = $qz->new('uint32_t');
    $ok = $qz->Sett_GetObj($session, $table, $ids[0], 0, 0, FFI::addr($name), FFI::addr($nameLength),
                           FFI::addr($data), FFI::addr($dataLength));
    // Free whatever was handed out, also on failure.
    $nameText = FFI::isNull($name) ? '' : FFI::string($name, $nameLength->cdata);
    $dataText = FFI::isNull($data) ? '' : FFI::string($data, $dataLength->cdata);
    $qz->Sett_FreeMem($name);
    $qz->Sett_FreeMem($data);
    if (!$ok) {
        return qzsett_fail($qz, $session, 'Sett_GetObj');
    }
    printf("object %d is named \"%s\" with %d bytes of settings\n", $ids[0], $nameText, strlen($dataText));
    return 0;
}

exit(main($argv));
