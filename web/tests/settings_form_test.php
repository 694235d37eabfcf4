<?php
// Forms built from the settings schema, without a browser or a library,
// against a small schema of their own: how each list layout is read and
// written back, what the form refuses, list edits, and a save that writes
// only what changed. Exit 0 all passed, 1 a check failed, 77 skipped.
declare(strict_types=1);

if (!extension_loaded('dom')) {
    echo "SKIPPED: PHP lacks the dom module (scripts/bootstrap installs php-xml)\n";
    exit(77);
}
require_once __DIR__ . '/check.php';

use QzWeb\PropertyXml;
use QzWeb\Schema;
use QzWeb\SettingsForm;
use QzWeb\SettingsInput;
use QzWeb\SettingsWriter;

const DT = 'xmlns:dt="urn:schemas-microsoft-com:datatypes"';

$descriptor = fn(string $name, int $type) => [
    ['key' => 'ObjectName', 'type' => 'string', 'kind' => 'descriptor', 'default' => $name],
    ['key' => 'ObjectType', 'type' => 'ui4', 'kind' => 'descriptor', 'default' => $type],
];
$schema = Schema::fromText(json_encode(['format' => 1, 'tables' => [], 'publishedKinds' => [], 'objectTypes' => [
    ['type' => 4278190084, 'name' => 'entry', 'label' => 'Entry', 'keys' => [
        ['key' => 'End', 'label' => 'End', 'type' => 'string', 'kind' => 'time', 'default' => null, 'defaultFromNow' => 3600],
        ['key' => 'Rep', 'label' => 'Repeat', 'type' => 'ui4', 'kind' => 'number', 'default' => 2],
        ['key' => 'Start', 'label' => 'Start', 'type' => 'string', 'kind' => 'time', 'default' => null, 'defaultFromNow' => 0],
    ]],
    ['type' => 4278190087, 'name' => 'host', 'label' => 'A host', 'keys' => [
        ['key' => 'HostID', 'label' => 'Host', 'type' => 'ui4', 'kind' => 'number', 'default' => 0],
        ['key' => 'Typ', 'label' => 'Kind', 'type' => 'ui4', 'kind' => 'number', 'default' => 0],
    ]],
    ['type' => 4278190088, 'name' => 'farm', 'label' => 'The farm', 'keys' => [
        ['key' => 'Typ', 'label' => 'Kind', 'type' => 'ui4', 'kind' => 'number', 'default' => 1],
    ]],
]]));
$keys = [
    ['key' => 'Blob', 'label' => 'Blob', 'type' => 'bin.base64', 'kind' => 'binary', 'default' => 'AAE='],
    ['key' => 'Enabled', 'label' => 'Enabled', 'type' => 'ui4', 'kind' => 'flag', 'default' => 0],
    ['key' => 'Items', 'label' => 'Items', 'type' => 'set', 'kind' => 'list', 'keys' => $descriptor('item', 4278190081),
     'list' => ['element' => 'item', 'elementType' => 4278190081, 'holds' => 'numbers', 'encoding' => 'items']],
    ['key' => 'Level', 'label' => 'Level', 'type' => 'ui4', 'kind' => 'number', 'default' => 5, 'min' => 0, 'max' => 10],
    ['key' => 'Macs', 'label' => 'Addresses', 'type' => 'set', 'kind' => 'list', 'keys' => $descriptor('Macs', 4278190083),
     'list' => ['element' => 'Macs', 'elementType' => 4278190083, 'holds' => 'texts', 'encoding' => 'joined', 'separator' => ';']],
    ['key' => 'Mail', 'label' => 'Mail', 'type' => 'set', 'kind' => 'block', 'keys' => [
        ['key' => 'Host', 'label' => 'Host', 'type' => 'string', 'kind' => 'text', 'default' => ''],
        ['key' => 'Port', 'label' => 'Port', 'type' => 'ui4', 'kind' => 'number', 'default' => 25],
    ]],
    ['key' => 'Members', 'label' => 'Members', 'type' => 'set', 'kind' => 'list', 'keys' => $descriptor('Members', 4278190081),
     'list' => ['element' => 'Members', 'elementType' => 4278190081, 'holds' => 'numbers', 'encoding' => 'indexed']],
    ['key' => 'Mode', 'label' => 'Mode', 'type' => 'ui4', 'kind' => 'choice', 'default' => 1, 'min' => 1, 'max' => 2,
     'values' => [['value' => 1, 'label' => 'One'], ['value' => 2, 'label' => 'Two']]],
    ['key' => 'Odd', 'label' => 'Odd', 'type' => 'set', 'kind' => 'list', 'keys' => []],
    ['key' => 'Pool', 'label' => 'Pool', 'type' => 'set', 'kind' => 'list', 'keys' => $descriptor('Pool', 4278190086),
     'list' => ['element' => 'Pool', 'elementType' => 4278190086, 'holds' => 'objects', 'encoding' => 'typed',
                'kindKey' => 'Typ', 'elementTypes' => [4278190087, 4278190088], 'defaultElementType' => 4278190088]],
    ['key' => 'Sched', 'label' => 'Schedule', 'type' => 'set', 'kind' => 'list', 'keys' => $descriptor('Sched', 4278190084),
     'list' => ['element' => 'Sched', 'elementType' => 4278190084, 'holds' => 'objects', 'encoding' => 'numbered']],
];
$form = new SettingsForm($schema, $keys);
$input = new SettingsInput($form);
$writer = new SettingsWriter($form);

// --- what is stored, read by layout: a descriptor is an empty list; entries
// go by their number, not by their place in the XML.
$stored = '<RootXML ' . DT . '><Enabled dt:dt="ui4">1</Enabled><Extra dt:dt="r8">0.5</Extra>'
    . '<Items><item_1 dt:dt="ui4">9</item_1><item_0 dt:dt="ui4">4</item_0></Items>'
    . '<Macs dt:dt="string">aa;bb;</Macs><Mail><Port dt:dt="ui4">587</Port></Mail>'
    . '<Members><ObjectName dt:dt="string">Members</ObjectName><ObjectType dt:dt="ui4">4278190081</ObjectType></Members>'
    . '<Odd><x dt:dt="ui4">1</x></Odd>'
    . '<Pool><Pool0001><Typ dt:dt="ui4">0</Typ><HostID dt:dt="ui4">7</HostID></Pool0001><Pool0002><Typ dt:dt="ui4">1</Typ></Pool0002></Pool>'
    . '<Sched><Sched0010><Rep dt:dt="ui4">3</Rep><Start dt:dt="string">10</Start></Sched0010>'
    . '<Sched0002><Rep dt:dt="ui4">1</Rep></Sched0002></Sched></RootXML>';
$state = $form->storedState(PropertyXml::parse($stored));
check($state['Enabled'] === '1' && $state['Level'] === '5' && $state['Blob'] === 'AAE=', 'scalars: stored or default: ' . json_encode($state));
check($state['Items'] === ['4', '9'], 'items by number: ' . json_encode($state['Items']));
check($state['Macs'] === ['aa', 'bb'], 'joined: ' . json_encode($state['Macs']));
check($state['Mail'] === ['Host' => '', 'Port' => '587'], 'block: ' . json_encode($state['Mail']));
check($state['Members'] === [], 'a descriptor is an empty list: ' . json_encode($state['Members']));
check(!array_key_exists('Odd', $state), 'a list without a layout is not in the form');
check($state['Pool'] === [['HostID' => '7', 'Typ' => '0'], ['Typ' => '1']], 'typed by kind: ' . json_encode($state['Pool']));
check($state['Sched'][0]['Rep'] === '1' && $state['Sched'][1]['Rep'] === '3' && $state['Sched'][1]['Start'] === '10'
    && $state['Sched'][0]['Start'] === '', 'numbered by number: ' . json_encode($state['Sched']));

// --- what the form refuses: [key, sent, part of the message or null when taken]
$lists = array_fill_keys(['Items', 'Macs', 'Members', 'Pool', 'Sched'], '1');
$cases = [
    ['Enabled', 'yes', 'must be on or off'],
    ['Level', '11', 'must be from 0 to 10'],
    ['Level', '10', null],
    ['Mode', '3', 'must be from 1 to 2'],
    ['Mail', ['Port' => '65536x'], 'whole number'],
];
foreach ($cases as [$key, $sent, $wrong]) {
    [, $errors] = $input->sentState($state, [$key => $sent], [], []);
    $message = implode(' ', $errors);
    check($wrong === null ? $errors === [] : str_contains($message, $wrong), "$key " . json_encode($sent) . ': ' . $message);
}
[, $errors] = $input->sentState($state, ['Macs' => ['ok', 'bad;one']], $lists, []);
check(array_keys($errors) === ['v[Macs][1]'] && str_contains($errors['v[Macs][1]'], 'must not contain ";"'), 'a separator in an entry: ' . json_encode($errors));
[, $errors] = $input->sentState($state, ['Sched' => [['Start' => 'soon', 'Rep' => '1']]], $lists, []);
check(array_keys($errors) === ['v[Sched][0][Start]'], 'a time of an entry: ' . json_encode($errors));

// --- a list the form did not mark stays as stored; a marked one without entries is emptied
[$sent] = $input->sentState($state, [], [], []);
check($sent === $state, 'nothing sent: the stored state');
[$sent] = $input->sentState($state, [], ['Items' => '1'], []);
check($sent['Items'] === [] && $sent['Macs'] === ['aa', 'bb'], 'a marked list without entries is empty');

// --- list edits
$edited = $input->edit($state, 'add:Members', null);
check($edited['Members'] === [''], 'a number list takes an empty entry');
$edited = $input->edit($state, 'remove:Items/0', null);
check($edited['Items'] === ['9'], 'removed: ' . json_encode($edited['Items']));
$edited = $input->edit($state, 'add:Sched', null);
$new = end($edited['Sched']);
check($new['Rep'] === '2' && ctype_digit($new['Start']) && (int)$new['End'] - (int)$new['Start'] === 3600,
    'a new entry starts from its defaults, times from now: ' . json_encode($new));
$edited = $input->edit($state, 'add:Pool', 0);
check(end($edited['Pool']) === ['HostID' => '0', 'Typ' => '0'], 'a typed entry of the chosen kind: ' . json_encode(end($edited['Pool'])));
foreach (['add:Level', 'remove:Items/x', 'add:Nothing', 'drop:Items', 'remove:Items/99'] as $bad) {
    check($input->edit($state, $bad, null) === $state, "$bad changes nothing");
}

// --- a save writes what changed, in each list's layout, and leaves the rest as stored
$sentInput = ['Enabled' => '1', 'Level' => '7', 'Items' => ['4', '9'], 'Macs' => ['cc'], 'Members' => ['3', '8'],
    'Sched' => [], 'Pool' => [['Typ' => '0', 'HostID' => '7'], ['Typ' => '1']], 'Mail' => ['Host' => 'mx', 'Port' => '587']];
[$sent, $errors] = $input->sentState($state, $sentInput, $lists, ['Blob' => "\x00\x01\x02"]);
check($errors === [], 'no errors: ' . json_encode($errors));
$doc = PropertyXml::document($stored);
$changed = $writer->apply($doc, $state, $sent);
$xml = PropertyXml::text($doc);
check($changed === 6, "six changes (Level, Macs, Members, Sched, Blob, Mail/Host), not $changed");
check(substr_count($xml, 'xmlns:dt') === 1, 'one declaration of dt: ' . $xml);
$saved = PropertyXml::parse($xml);
check($saved->get('Extra')?->type === 'r8' && $saved->scalar('Extra') === '0.5', 'what the schema does not know stays');
check(str_contains($xml, '<Items><item_1 dt:dt="ui4">9</item_1><item_0'), 'an unchanged list is not rewritten');
check(str_contains($xml, '<Macs dt:dt="string">cc;</Macs>'), 'joined: ' . $xml);
check(str_contains($xml, '<Members><Members0001><Members dt:dt="ui4">3</Members></Members0001><Members0002>'), 'indexed: ' . $xml);
check(str_contains($xml, '<Sched><ObjectName dt:dt="string">Sched</ObjectName><ObjectType dt:dt="ui4">4278190084</ObjectType></Sched>'),
    'an emptied list is a descriptor again: ' . $xml);
check($saved->scalar('Blob') === base64_encode("\x00\x01\x02") && $saved->get('Blob')->type === 'bin.base64', 'the upload replaces the binary value');
check($form->storedState($saved) === array_merge($sent, ['Sched' => []]), 'read back, the saved object is what was sent');

$edited = $input->edit($state, 'add:Sched', null);
$doc = PropertyXml::document($stored);
$writer->apply($doc, $state, $edited);
$sched = PropertyXml::parse(PropertyXml::text($doc))->get('Sched');
check($sched->names() === ['Sched0001', 'Sched0002', 'Sched0003'], 'numbered from 0001 again: ' . implode(' ', $sched->names()));

finish();
