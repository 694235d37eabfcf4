<?php
// The plain typed form of an object whose table the settings schema does
// not describe: every value of its XML with its type, against the default
// of the table's type where the library knows one. Also the values an
// object stores beyond what the schema knows, shown as stored.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\Field;
use QzWeb\Form;
use QzWeb\FormView;
use QzWeb\Kind;
use QzWeb\PropertyXml;
use QzWeb\PSet;
use QzWeb\RemoteSession;

use function QzWeb\h;

final class LegacyObjectForm
{
    private const HEAD = '<thead><tr><th>Key</th><th>Type</th><th>Value</th><th>Default</th></tr></thead>';

    /** @return array{0: string, 1: string} the table and its legend */
    public static function table(RemoteSession $session, Kind $kind, ?PSet $data, array $input, array $errors,
                                 bool $editable, bool $beside): array
    {
        [$defaultsXml, $defaultsOf] = $kind->defaults($session, $data);
        $defaults = $defaultsXml === null ? null : PropertyXml::parseOrNull($defaultsXml);
        $items = Form::build($data, $defaults);
        $changed = count(array_filter(Form::fields($items), fn(Field $f) => $f->differs()));
        $legend = '<p class="legend">' . ($defaults === null
            ? 'No default is known for this table, so nothing is compared.'
            : h("Compared with the defaults ($defaultsOf): $changed value(s) differ") . ' (marked <span class="mark">differs</span>). '
                . 'Values in grey are not stored; their default applies.') . '</p>';
        return ['<table class="settings">' . self::HEAD . '<tbody>' . FormView::rows($items, $input, $errors, $editable, $beside)
            . '</tbody></table>', $legend];
    }

    /** @return array{0: int, 1: string, 2: array<string, string>} changed values, the new XML, what is wrong */
    public static function apply(RemoteSession $session, Kind $kind, string $xml, ?PSet $data, array $input): array
    {
        [$defaultsXml] = $kind->defaults($session, $data);
        $items = Form::build($data, $defaultsXml === null ? null : PropertyXml::parseOrNull($defaultsXml));
        [$changes, $errors] = Form::collect($items, $input);
        return [count($changes), $errors ? $xml : Form::apply($xml, $changes), $errors];
    }

    // The values at the top of an object that its schema does not name.
    public static function others(?PSet $data, array $keys): string
    {
        if ($data === null) {
            return '';
        }
        $known = array_column($keys, 'key');
        $rest = new PSet();
        foreach ($data->entries as $entry) {
            if (!in_array($entry[0], $known, true)) {
                $rest->entries[] = $entry;
            }
        }
        if ($rest->entries === []) {
            return '';
        }
        return '<h2>Other stored values</h2><p class="legend">Values the settings schema does not describe; shown as stored.</p>'
            . '<table class="settings">' . self::HEAD . '<tbody>' . FormView::rows(Form::build($rest, null), [], [], false)
            . '</tbody></table>';
    }
}
