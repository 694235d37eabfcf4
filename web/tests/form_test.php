<?php
// The console's settings forms without a browser or a library: type checks
// at their limits, the XML reader's refusals, and edits that must leave the
// rest of an object's XML as it was. Exit 0 all passed, 1 a check failed,
// 77 skipped (no DOM module).
declare(strict_types=1);

if (!extension_loaded('dom')) {
    echo "SKIPPED: PHP lacks the dom module (scripts/bootstrap installs php-xml)\n";
    exit(77);
}
require_once __DIR__ . '/check.php';

use QzWeb\Form;
use QzWeb\Group;
use QzWeb\PropertyXml;

const DT = 'xmlns:dt="urn:schemas-microsoft-com:datatypes"';

// --- values by type: [type, submitted, normalised value or null when refused]
$cases = [
    ['ui4', '4294967295', '4294967295'],
    ['ui4', '4294967296', null],
    ['ui4', '007', '7'],
    ['ui4', ' 12 ', '12'],
    ['ui4', '-1', null],
    ['ui4', '1e3', null],
    ['ui4', '', null],
    ['i4', '-2147483648', '-2147483648'],
    ['i4', '-2147483649', null],
    ['i4', '2147483648', null],
    ['i4', '-0', '0'],
    ['ui8', '18446744073709551615', '18446744073709551615'],
    ['ui8', '18446744073709551616', null],
    ['string', "two\r\nlines\tand <&>", "two\r\nlines\tand <&>"],
    ['string', "cut\0here", null],
    ['string', "bell\x07", null],
    ['string', "\xC3\x28", null],  // not UTF-8
    ['string', str_repeat('x', Form::MAX_TEXT + 1), null],
    ['bin.base64', 'AAAA', null],
];
foreach ($cases as [$type, $text, $expected]) {
    [$value, $error] = Form::validate($type, $text);
    $label = "$type " . json_encode(strlen($text) > 40 ? substr($text, 0, 40) . '...' : $text, JSON_INVALID_UTF8_SUBSTITUTE);
    check($value === $expected && ($error === null) === ($expected !== null), "validate $label gave " . json_encode([$value, $error]));
}

// --- what the reader refuses
$refused = [
    'not well-formed' => '<RootXML><A>',
    'another root' => '<Other/>',
    'a DTD with an entity' => '<!DOCTYPE RootXML [<!ENTITY e "boom">]><RootXML><A>&e;</A></RootXML>',
    'too deep' => '<RootXML>' . str_repeat('<A>', 70) . '1' . str_repeat('</A>', 70) . '</RootXML>',
];
foreach ($refused as $what => $xml) {
    check(PropertyXml::parseOrNull($xml) === null, "the reader must refuse $what");
}

// --- the form of an object against its defaults
$defaults = '<RootXML ' . DT . '><Mail><UseTLS dt:dt="ui4">0</UseTLS><Host dt:dt="string"/></Mail>'
    . '<Max dt:dt="ui4">1000</Max><Port dt:dt="ui4">3389</Port>'
    . '<SchedList><ObjectName dt:dt="string">Sched</ObjectName><ObjectType dt:dt="ui4">4278190084</ObjectType></SchedList></RootXML>';
// Stored as it came from the defaults for the list, an empty set for Mail,
// Max changed, Port not stored, and a value of a type the form cannot edit.
$object = '<RootXML ' . DT . '><Mail/><Max dt:dt="ui4">77</Max><Ratio dt:dt="r8">0.5</Ratio>'
    . '<SchedList><ObjectName dt:dt="string">Sched</ObjectName><ObjectType dt:dt="ui4">4278190084</ObjectType></SchedList></RootXML>';
$items = Form::build(PropertyXml::parse($object), PropertyXml::parse($defaults));
$byPath = [];
foreach (Form::fields($items) as $field) {
    $byPath[implode('/', $field->path)] = $field;
}
check(array_keys($byPath) === ['Mail/Host', 'Mail/UseTLS', 'Max', 'Port', 'Ratio'], 'fields: ' . implode(', ', array_keys($byPath)));
check($byPath['Max']->differs() && !$byPath['Port']->differs() && !$byPath['Ratio']->differs(), 'only Max differs');
check($byPath['Port']->value === null && $byPath['Port']->shown() === '3389', 'Port shows its default');
check(!$byPath['Ratio']->editable(), 'an r8 value is not editable');
$lists = array_values(array_filter($items, fn($i) => $i instanceof Group && $i->listOf !== null));
check(count($lists) === 1 && $lists[0]->items === [] && !$lists[0]->differs(), 'a stored template is an empty list');

// Sent: Max unchanged, Port at its default (not stored, so nothing to do),
// Mail/UseTLS changed inside the empty set, Ratio forged (not editable);
// Mail/Host not sent at all.
$input = ['Max' => '077', 'Port' => '3389', 'Mail' => ['UseTLS' => '1'], 'Ratio' => '9'];
[$changes, $errors] = Form::collect($items, $input);
check($errors === [], 'no errors: ' . json_encode($errors));
check(count($changes) === 1 && $changes[0][0]->path === ['Mail', 'UseTLS'] && $changes[0][1] === '1',
    'only Mail/UseTLS changes: ' . json_encode(array_map(fn($c) => [$c[0]->path, $c[1]], $changes)));
$saved = PropertyXml::parse(Form::apply($object, $changes));
$mail = $saved->get('Mail');
check($mail instanceof QzWeb\PSet && $mail->get('UseTLS')?->type === 'ui4' && $mail->scalar('UseTLS') === '1',
    'Mail/UseTLS stored as ui4 1 in the set');
check($saved->scalar('Max') === '77' && $saved->get('Ratio')?->type === 'r8' && $saved->scalar('Ratio') === '0.5'
    && $saved->get('Port') === null, 'the rest stays as stored');

[$changes, $errors] = Form::collect($items, ['Max' => '4294967296', 'Port' => 'x']);
check(array_keys($errors) === ['v[Max]', 'v[Port]'] && $changes === [], 'bad values are refused: ' . json_encode($errors));

finish();
