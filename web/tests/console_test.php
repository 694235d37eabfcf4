<?php
// The console's parts that need no browser, library or service: lists
// (search, filter, sort, pages) and their query string, the per-visitor
// logon limit, failures in words without the service's folders, and the
// worker's frames. Exit 0 all passed, 1 a check failed, 77 skipped.
declare(strict_types=1);

if (!extension_loaded('dom')) {
    echo "SKIPPED: PHP lacks the dom module (scripts/bootstrap installs php-xml)\n";
    exit(77);
}
require_once __DIR__ . '/check.php';

use QzWeb\Listing;
use QzWeb\ListQuery;
use QzWeb\LogonLimit;
use QzWeb\Messages;
use QzWeb\SettFailure;
use QzWeb\Worker\Channel;
use QzWeb\Worker\ChannelError;

// --- lists: 1,000 rows, every tenth with the value 50
$rows = [];
foreach (range(1000, 1, -1) as $id) {  // the service's order is not the list's
    $rows[] = ['id' => $id, 'name' => sprintf('host-%04d', $id), 'value' => $id % 10 === 0 ? '50' : ($id === 7 ? null : '1000')];
}
$ids = fn(array $result) => array_column($result['rows'], 'id');
$page = Listing::apply($rows, new ListQuery(page: 2));
check($ids($page) === range(51, 100) && $page['pages'] === 20 && $page['matched'] === 1000, 'page 2 by id: ' . json_encode($ids($page)));
$page = Listing::apply($rows, new ListQuery(page: 999));
check($page['page'] === 20 && $ids($page)[0] === 951, 'a page past the end is the last');
$page = Listing::apply($rows, new ListQuery(search: 'HOST-077'));
check($ids($page) === range(770, 779) && $page['total'] === 1000, 'search ignores case: ' . json_encode($ids($page)));
$page = Listing::apply($rows, new ListQuery(search: '5'));
check($page['rows'][0]['id'] === 5 && $page['matched'] === 271, 'a number also finds its id: ' . $page['matched']);
$page = Listing::apply($rows, new ListQuery(search: '.*'));
check($page['matched'] === 0, 'search text is not a pattern');
$page = Listing::apply($rows, new ListQuery(sort: 'name', descending: true, size: 25));
check($ids($page)[0] === 1000 && $ids($page)[24] === 976, 'by name, descending');
$page = Listing::apply($rows, new ListQuery(key: 'MaxSessions', value: '050', size: 200));
check($page['matched'] === 100 && $ids($page)[0] === 10, 'filter by value, numbers by value: ' . $page['matched']);
$page = Listing::apply($rows, new ListQuery(key: 'MaxSessions', sort: 'value', size: 1000));
check($ids($page)[0] === 10 && $ids($page)[99] === 1000 && $ids($page)[100] === 1 && end($page['rows'])['id'] === 7,
    'by value: small numbers first, a missing value last');

// Sort keys order numbers by value (negative, then positive), then text, then nothing.
$ordered = [' -100', '-9', '0', '7', '10', '18446744073709551615', 'alpha', 'Beta', null];
$keys = array_map([Listing::class, 'sortKey'], $ordered);
$sorted = $keys;
sort($sorted, SORT_STRING);
check($sorted === $keys, 'sort keys: ' . json_encode($keys));

// --- the query string: whatever comes, a usable query
$query = ListQuery::fromRequest(['q' => " web\x01", 'key' => '<x>', 'sort' => 'value', 'size' => '7', 'page' => '-2', 'dir' => 'desc']);
check($query->search === '' && $query->key === '' && $query->sort === 'id' && $query->size === 50 && $query->page === 1
    && $query->descending, 'bad parts fall back: ' . json_encode($query->toArray()));
$query = ListQuery::fromRequest(['q' => 'web', 'key' => 'Mail/Port', 'value' => '25', 'sort' => 'value', 'size' => '100', 'page' => '3']);
check($query->params(['page' => 1]) === ['q' => 'web', 'key' => 'Mail/Port', 'value' => '25', 'sort' => 'value', 'size' => 100],
    'the links keep the query: ' . json_encode($query->params(['page' => 1])));
check(ListQuery::fromArray($query->toArray()) == $query, 'a query survives the worker\'s channel');

// --- the logon limit, in a state folder of its own
$state = sys_get_temp_dir() . '/qzweb-test-' . bin2hex(random_bytes(6));
mkdir($state, 0700);
putenv("QZWEB_STATE_DIR=$state");
putenv('QZWEB_LOGON_FAILURES=2');
$now = 1000000;
check(LogonLimit::failed('192.0.2.1', $now) === 0, 'the first failure is free');
check(LogonLimit::failed('192.0.2.1', $now) === 30, 'the second (the limit) makes the visitor wait 30 s');
check(LogonLimit::waitFor('192.0.2.1', $now + 10) === 20 && LogonLimit::waitFor('192.0.2.2', $now) === 0,
    'the wait is the visitor\'s own');
check(LogonLimit::failed('192.0.2.1', $now + 30) === 60, 'each further failure doubles it');
check(LogonLimit::waitFor('192.0.2.1', $now + 30 + 901) === 0, 'a quiet visitor starts again');
LogonLimit::failed('192.0.2.3', $now);
LogonLimit::failed('192.0.2.3', $now);
LogonLimit::succeeded('192.0.2.3');
check(LogonLimit::failed('192.0.2.3', $now) === 0, 'a logon forgets the failures');
check((fileperms("$state/logon-failures.json") & 0777) === 0600, 'the counts are private');
array_map('unlink', glob("$state/*"));
rmdir($state);

// --- failures in words, without the service's folders
$record = fn(string $msg, string $extra = '') => '<RootXML xmlns:dt="urn:schemas-microsoft-com:datatypes"><Msg dt:dt="string">'
    . htmlspecialchars($msg) . '</Msg>' . $extra . '</RootXML>';
$failure = new SettFailure('Sett_Export', 9, $record('Export failed: cannot create /srv/qz/data/exports/.tmp-1: Permission denied.'));
[$what, $todo] = Messages::explain($failure);
check(str_contains($what, '…/.tmp-1') && !str_contains($what, '/srv/'), "paths are left out: $what");
check(Messages::scrub('C:\\ProgramData\\Qz\\exports\\a.xml and /a/b.xml, not a/b or 1/2') === '…\\a.xml and …/b.xml, not a/b or 1/2',
    'both kinds of path');
$failure = new SettFailure('Sett_Connect', 15, $record('Too many failed logons', '<RetryAfter dt:dt="ui4">42</RetryAfter>'), '', 2);
[$what, $todo] = Messages::explain($failure);
check(str_contains($what, 'holding back logons') && str_contains($todo, 'Try again in 42 seconds'), "back-off: $what $todo");
[$what] = Messages::explain(new SettFailure('Sett_Connect', 2, '', '', 2));
check($what === 'The user name or password is not right.', "logon refused: $what");
[$what] = Messages::explain(new SettFailure('Sett_LockObj', 6, $record('locked', '<LockOwner dt:dt="string">operator</LockOwner>')));
check(str_starts_with($what, 'operator is editing'), "locked: $what");

// --- the worker's frames
$pair = static function (): array {
    [$a, $b] = stream_socket_pair(STREAM_PF_UNIX, STREAM_SOCK_STREAM, 0);
    return [$a, new Channel($a), new Channel($b)];
};
[, $left, $right] = $pair();
$left->sendValue(['op' => 'getObj', 'args' => [1, 2], 'bytes' => "\x00\xff"]);
check($right->receiveValue(5) === ['op' => 'getObj', 'args' => [1, 2], 'bytes' => "\x00\xff"], 'a value crosses whole');
$left->close();
check($right->receiveValue(1) === null, 'a closed connection ends without a frame');
$object = 'O:8:"stdClass":1:{s:1:"a";i:1;}';
foreach (['an announced frame over the limit' => pack('N', Channel::MAX_FRAME + 1),
          'an object' => pack('N', strlen($object)) . $object,
          'a frame that is not an array' => pack('N', 4) . 'i:1;',
          'a frame cut short' => pack('N', 10) . 'a:0:{'] as $what => $bytes) {
    [$raw, $left, $right] = $pair();
    fwrite($raw, $bytes);
    if ($what === 'a frame cut short') {
        $left->close();
    }
    try {
        $right->receiveValue(1);
        check(false, "$what is refused");
    } catch (ChannelError) {
    }
}
$started = microtime(true);
[$c, $d] = stream_socket_pair(STREAM_PF_UNIX, STREAM_SOCK_STREAM, 0);
try {
    (new Channel($d))->receive(0.2);
    check(false, 'a silent peer times out');
} catch (ChannelError) {
    check(microtime(true) - $started < 2, 'the time-out holds');
}

finish();
