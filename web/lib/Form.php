<?php
// The typed form of a settings object: the object's XML merged with the
// default XML of its type, each scalar with its type, its stored value and
// its default; validation of submitted values by type; and applying the
// changes to the object's XML without touching anything else in it.
declare(strict_types=1);

namespace QzWeb;

final class Form
{
    public const UINT32_MAX = '4294967295';
    public const UINT64_MAX = '18446744073709551615';
    public const MAX_TEXT = 65536;

    /** @return list<Field|Group> */
    public static function build(?PSet $object, ?PSet $defaults): array
    {
        return self::merge($object, $defaults, [], false);
    }

    private static function merge(?PSet $object, ?PSet $defaults, array $prefix, bool $inList): array
    {
        $names = array_unique(array_merge($defaults?->names() ?? [], $object?->names() ?? []));
        usort($names, 'strcmp');  // the order sets keep their entries in
        $items = [];
        foreach ($names as $name) {
            $path = [...$prefix, $name];
            $stored = $object?->get($name);
            $default = $defaults?->get($name);
            if ($default instanceof PSet && $default->isTemplateDescriptor() && $prefix !== [] && $name === end($prefix)
                && ($stored === null || ($stored instanceof PSet && $stored->isTemplateDescriptor()))) {
                // A list that names its own element type inside itself
                // ("PerSiteSett" in "PerSiteSett"): the enclosing set is the list.
                continue;
            }
            if ($default instanceof PSet && $default->isTemplateDescriptor()) {
                // A stored template (an object created from the defaults as they
                // come) holds no entries either.
                $entries = $stored instanceof PSet && !$stored->isTemplateDescriptor()
                    ? self::merge($stored, null, $path, true) : [];
                $items[] = new Group($path, $entries, $default->scalar('ObjectName'));
            } elseif ($stored instanceof PSet || ($stored === null && $default instanceof PSet)) {
                $items[] = new Group($path, self::merge($stored, $default instanceof PSet ? $default : null, $path, $inList), null);
            } elseif ($default instanceof PSet && $stored instanceof Scalar && $stored->value === '') {
                // An empty nested set reads back as empty text.
                $items[] = new Group($path, self::merge(null, $default, $path, $inList), null);
            } else {
                $type = $stored instanceof Scalar ? $stored->type : ($default instanceof Scalar ? $default->type : 'string');
                $defaultValue = $default instanceof Scalar && $default->type === $type ? $default->value : null;
                $items[] = new Field($path, $type, $stored instanceof Scalar ? $stored->value : null, $defaultValue, $inList);
            }
        }
        return $items;
    }

    /** @return list<Field> every field, depth first */
    public static function fields(array $items): array
    {
        $all = [];
        foreach ($items as $item) {
            if ($item instanceof Field) {
                $all[] = $item;
            } else {
                array_push($all, ...self::fields($item->items));
            }
        }
        return $all;
    }

    public static function sameValue(string $type, string $a, string $b): bool
    {
        if (in_array($type, ['ui4', 'i4', 'ui8'], true)) {
            return self::normaliseNumber($a) === self::normaliseNumber($b);
        }
        if ($type === 'bin.base64') {
            return preg_replace('/\s+/', '', $a) === preg_replace('/\s+/', '', $b);
        }
        return $a === $b;
    }

    private static function normaliseNumber(string $text): string
    {
        $text = trim($text);
        $negative = str_starts_with($text, '-');
        $digits = ltrim($negative ? substr($text, 1) : $text, '0');
        if ($digits === '') {
            return '0';
        }
        return ($negative ? '-' : '') . $digits;
    }

    private static function notAbove(string $digits, string $limit): bool
    {
        return strlen($digits) < strlen($limit) || (strlen($digits) === strlen($limit) && strcmp($digits, $limit) <= 0);
    }

    // A submitted value checked against its type: [normalised value, null]
    // or [null, what is wrong].
    public static function validate(string $type, string $text): array
    {
        switch ($type) {
            case 'ui4':
            case 'ui8':
                $text = trim($text);
                $limit = $type === 'ui4' ? self::UINT32_MAX : self::UINT64_MAX;
                if (!preg_match('/^\d{1,40}$/', $text)) {
                    return [null, "must be a whole number from 0 to $limit"];
                }
                $n = self::normaliseNumber($text);
                return self::notAbove($n, $limit) ? [$n, null] : [null, "must be a whole number from 0 to $limit"];
            case 'i4':
                $text = trim($text);
                if (!preg_match('/^-?\d{1,40}$/', $text)) {
                    return [null, 'must be a whole number from -2147483648 to 2147483647'];
                }
                $n = self::normaliseNumber($text);
                $ok = str_starts_with($n, '-') ? self::notAbove(substr($n, 1), '2147483648') : self::notAbove($n, '2147483647');
                return $ok ? [$n, null] : [null, 'must be a whole number from -2147483648 to 2147483647'];
            case 'string':
                return self::validateText($text);
            default:
                return [null, 'cannot be changed here'];
        }
    }

    public static function validateText(string $text, int $max = self::MAX_TEXT): array
    {
        if (!preg_match('//u', $text)) {
            return [null, 'is not valid UTF-8 text'];
        }
        // What XML cannot carry (and a NUL would cut the text short in the library).
        if (preg_match('/[\x00-\x08\x0B\x0C\x0E-\x1F\x{FFFE}\x{FFFF}]/u', $text)) {
            return [null, 'contains control characters'];
        }
        if (strlen($text) > $max) {
            return [null, "is longer than $max bytes"];
        }
        return [$text, null];
    }

    // The submitted text of a field (v[A][B] arrives as nested arrays), or
    // null when the form did not send it.
    public static function submitted(array $input, Field $field): ?string
    {
        $current = $input;
        foreach ($field->path as $key) {
            if (!is_array($current) || !array_key_exists($key, $current)) {
                return null;
            }
            $current = $current[$key];
        }
        return is_string($current) ? $current : null;
    }

    /**
     * Checks every submitted editable field. Returns [changes, errors]:
     * changes are [Field, new value] for values that differ from what the
     * object holds (for a value the object does not store: from the default),
     * errors map a field's input name to what is wrong with it.
     */
    public static function collect(array $items, array $input): array
    {
        $changes = [];
        $errors = [];
        foreach (self::fields($items) as $field) {
            if (!$field->editable()) {
                continue;
            }
            $text = self::submitted($input, $field);
            if ($text === null) {
                continue;  // not sent: left as it is
            }
            [$value, $error] = self::validate($field->type, $text);
            if ($error !== null) {
                $errors[$field->inputName()] = implode(' / ', $field->path) . " $error";
                continue;
            }
            $current = $field->value ?? $field->default;
            if ($current === null || !self::sameValue($field->type, $value, $current)) {
                $changes[] = [$field, $value];
            }
        }
        return [$changes, $errors];
    }

    // The object's XML with the changes applied; everything else stays as stored.
    public static function apply(string $objectXml, array $changes): string
    {
        $doc = trim($objectXml) === ''
            ? PropertyXml::document(PropertyXml::EMPTY)
            : PropertyXml::document($objectXml);
        foreach ($changes as [$field, $value]) {
            PropertyXml::put($doc, $field->path, $field->type, $value);
        }
        return PropertyXml::text($doc);
    }
}
