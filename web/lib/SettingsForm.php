<?php
// A settings object as a form, from its keys in the settings schema: how
// each key is edited, and the state of what is stored.
//
// A state is a nested array keyed by the schema's key names: a scalar's
// text, a block's own state, a list's entries (texts, or states of one
// element each). The state of what is stored is read from the object; a
// value it does not store is its default. SettingsInput reads the state the
// form sent, SettingsWriter writes it back into the object.
declare(strict_types=1);

namespace QzWeb;

final class SettingsForm
{
    // List layouts this form reads and writes (docs/schema.md).
    public const ENCODINGS = ['items', 'indexed', 'joined', 'numbered', 'typed'];
    public const MAX_UPLOAD = 1024 * 1024;
    public const MAX_ENTRIES = 1000;

    /** @param list<array> $keys the object's keys in the schema */
    public function __construct(private Schema $schema, public readonly array $keys)
    {
    }

    // How the form treats a key: 'skip' (not a setting), 'block', 'list',
    // 'value' (edited as text, number, choice, flag or time), 'binary'
    // (replaced by upload) or 'shown' (shown, never changed).
    public static function role(array $key): string
    {
        $kind = $key['kind'] ?? '';
        return match (true) {
            $kind === 'descriptor', $kind === 'element' => 'skip',
            $kind === 'block' => 'block',
            $kind === 'list' => in_array($key['list']['encoding'] ?? '', self::ENCODINGS, true) ? 'list' : 'shown',
            in_array($kind, ['flag', 'number', 'choice', 'text', 'time'], true)
                && in_array($key['type'] ?? '', ['ui4', 'i4', 'ui8', 'string'], true) && !($key['computed'] ?? false) => 'value',
            $kind === 'binary' && ($key['type'] ?? '') === 'bin.base64' => 'binary',
            default => 'shown',
        };
    }

    // A scalar's default as text ('' where it depends on the clock).
    public static function defaultText(array $key): string
    {
        $default = $key['default'] ?? null;
        return $default === null ? '' : (is_string($default) ? $default : (string)$default);
    }

    // ---- the stored state ------------------------------------------------

    public function storedState(?PSet $stored): array
    {
        return $this->stateOf($this->keys, $stored);
    }

    public function stateOf(array $keys, ?PSet $set): array
    {
        $state = [];
        foreach ($keys as $key) {
            $name = $key['key'];
            $node = $set?->get($name);
            switch (self::role($key)) {
                case 'skip':
                case 'shown':
                    break;
                case 'block':
                    $state[$name] = $this->stateOf($key['keys'] ?? [], $node instanceof PSet ? $node : null);
                    break;
                case 'list':
                    $entries = $this->readList($key, $node);
                    if ($entries !== null) {
                        $state[$name] = $entries;
                    }
                    break;
                default:
                    $state[$name] = $node instanceof Scalar ? $node->value : self::defaultText($key);
            }
        }
        return $state;
    }

    // The entries of a stored list; null when what is stored is not a list
    // of this layout (it is then shown and left as it is).
    private function readList(array $key, PSet|Scalar|null $node): ?array
    {
        $list = $key['list'];
        if ($node === null || ($node instanceof Scalar && $node->value === '')) {
            return [];
        }
        if ($list['encoding'] === 'joined') {
            if (!$node instanceof Scalar) {
                return self::onlyDescriptors($key, $node) ? [] : null;
            }
            $separator = $list['separator'] ?? ';';
            return array_values(array_filter(explode($separator, $node->value), fn($item) => $item !== ''));
        }
        if (!$node instanceof PSet) {
            return null;
        }
        $pattern = match ($list['encoding']) {
            'items' => '/^item_(\d+)$/',
            'indexed' => '/^' . preg_quote($key['key'], '/') . '(\d{4,})$/',
            default => '/^' . preg_quote($list['element'], '/') . '(\d{4,})$/',
        };
        $found = [];
        foreach ($node->entries as [$name, $child]) {
            if (preg_match($pattern, $name, $m)) {
                $found[(int)$m[1]] = $child;
            }
        }
        ksort($found);
        $entries = [];
        foreach ($found as $child) {
            if ($list['encoding'] === 'items') {
                $entries[] = $child instanceof Scalar ? $child->value : '';
            } elseif ($list['encoding'] === 'indexed') {
                $entries[] = $child instanceof PSet ? ($child->scalar($key['key']) ?? '') : '';
            } else {
                $element = $child instanceof PSet ? $child : null;
                $entries[] = $this->stateOf($this->elementKeys($key, $element === null ? null : self::kindOf($key, $element)), $element);
            }
        }
        return $entries;
    }

    private static function onlyDescriptors(array $key, PSet $set): bool
    {
        $descriptors = array_column(array_filter($key['keys'] ?? [], fn($k) => ($k['kind'] ?? '') === 'descriptor'), 'key');
        return array_diff($set->names(), $descriptors) === [];
    }

    // A typed list's element kind as stored (its kind key), or null.
    public static function kindOf(array $key, PSet|array $element): ?int
    {
        $kindKey = $key['list']['kindKey'] ?? null;
        if ($kindKey === null) {
            return null;
        }
        $value = $element instanceof PSet ? $element->scalar($kindKey) : ($element[$kindKey] ?? null);
        return is_string($value) && ctype_digit($value) ? (int)$value : null;
    }

    // The keys of one element of an object list: its element type's in the
    // schema, or the sample element's the default holds.
    public function elementKeys(array $key, ?int $kind = null): array
    {
        $list = $key['list'];
        $type = $list['elementType'] ?? 0;
        if ($list['encoding'] === 'typed') {
            $types = $list['elementTypes'] ?? [];
            $type = $kind !== null && isset($types[$kind]) ? $types[$kind] : ($list['defaultElementType'] ?? $type);
        }
        $keys = $this->schema->keysOfType((int)$type);
        if ($keys === []) {
            foreach ($key['keys'] ?? [] as $sample) {
                if (($sample['kind'] ?? '') === 'element') {
                    return $sample['keys'] ?? [];
                }
            }
        }
        return $keys;
    }

    // What an element of a typed list of this kind is called.
    public function elementTypeLabel(array $key, int $kind): string
    {
        $type = $key['list']['elementTypes'][$kind] ?? null;
        $entry = $type === null ? null : $this->schema->objectType((int)$type);
        return $entry['label'] ?? "kind $kind";
    }

    // A new element: its defaults (times from now), of the given kind for typed lists.
    public function newElement(array $key, ?int $kind): array|string
    {
        if (($key['list']['holds'] ?? '') !== 'objects') {
            return '';
        }
        $state = $this->stateOf($this->elementKeys($key, $kind), null);
        foreach ($this->elementKeys($key, $kind) as $element) {
            if (($element['kind'] ?? '') === 'time' && isset($element['defaultFromNow'])) {
                $state[$element['key']] = (string)(time() + (int)$element['defaultFromNow']);
            }
        }
        $kindKey = $key['list']['kindKey'] ?? null;
        if ($kindKey !== null && $kind !== null) {
            $state[$kindKey] = (string)$kind;
        }
        return $state;
    }

    // The name of a value's input: v[Key][0][Inner].
    public static function inputName(array $path): string
    {
        return 'v' . implode('', array_map(fn($k) => '[' . $k . ']', $path));
    }
}
