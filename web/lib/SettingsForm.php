<?php
// A settings object as a form, from its keys in the settings schema.
//
// Its state is a nested array keyed by the schema's key names: a scalar's
// text, a block's own state, a list's entries (texts, or states of one
// element each). The state of what is stored is read from the object (a
// value it does not store is its default); the state of what was sent is
// read from the form, falling back to the stored state for what the form
// did not send. Saving writes only what differs from what is stored, and
// a changed list whole, in the layout the schema gives for it.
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

    private function stateOf(array $keys, ?PSet $set): array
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
    private static function kindOf(array $key, PSet|array $element): ?int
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

    // ---- the state sent --------------------------------------------------

    /**
     * The state the form sent. Lists carry a marker (lists[path]) so that
     * an emptied list is told from one the form did not send; a binary value
     * is replaced by its upload (uploads[path]), if any.
     * @return array{0: array, 1: array<string, string>} the state, and what is wrong by input name
     */
    public function sentState(array $stored, array $sent, array $lists, array $uploads): array
    {
        $errors = [];
        $state = $this->sentOf($this->keys, $stored, $sent, $lists, $uploads, [], $errors);
        return [$state, $errors];
    }

    private function sentOf(array $keys, array $stored, mixed $sent, array $lists, array $uploads, array $path, array &$errors): array
    {
        $state = $stored;
        $sent = is_array($sent) ? $sent : [];
        foreach ($keys as $key) {
            $name = $key['key'];
            $here = [...$path, $name];
            $role = self::role($key);
            if ($role === 'block') {
                $state[$name] = $this->sentOf($key['keys'] ?? [], $stored[$name] ?? [], $sent[$name] ?? [],
                    $lists, $uploads, $here, $errors);
            } elseif ($role === 'list' && array_key_exists($name, $stored) && isset($lists[implode('/', $here)])) {
                $state[$name] = $this->sentList($key, $sent[$name] ?? [], $lists, $uploads, $here, $errors);
            } elseif ($role === 'value' && array_key_exists($name, $sent)) {
                $state[$name] = $this->checked($key, $sent[$name], $here, $errors);
            } elseif ($role === 'binary' && isset($uploads[implode('/', $here)])) {
                $state[$name] = base64_encode($uploads[implode('/', $here)]);
            }
        }
        return $state;
    }

    private function sentList(array $key, mixed $sent, array $lists, array $uploads, array $path, array &$errors): array
    {
        $sent = is_array($sent) ? $sent : [];
        $numbered = array_filter($sent, fn($index) => is_int($index) && $index >= 0, ARRAY_FILTER_USE_KEY);
        ksort($numbered);
        $entries = [];
        $holds = $key['list']['holds'] ?? '';
        foreach (array_slice($numbered, 0, self::MAX_ENTRIES, true) as $index => $entry) {
            $here = [...$path, (string)count($entries)];
            if ($holds === 'objects') {
                $kind = is_array($entry) ? self::kindOf($key, $entry) : null;
                $keys = $this->elementKeys($key, $kind);
                $entries[] = $this->sentOf($keys, $this->stateOf($keys, null), $entry, $lists, $uploads, $here, $errors);
            } else {
                $type = match ($holds) {
                    'signed numbers' => 'i4',
                    'texts' => 'string',
                    default => 'ui4',
                };
                $item = ['key' => end($path), 'label' => 'An entry of ' . ($key['label'] ?? $key['key']), 'type' => $type,
                         'kind' => $type === 'string' ? 'text' : 'number',
                         'separator' => $key['list']['encoding'] === 'joined' ? ($key['list']['separator'] ?? ';') : null];
                $entries[] = $this->checked($item, $entry, $here, $errors);
            }
        }
        return $entries;
    }

    // A sent value, checked against its key; what is wrong goes to $errors.
    private function checked(array $key, mixed $sent, array $path, array &$errors): string
    {
        $text = is_string($sent) ? $sent : '';
        $error = self::problem($key, $text);
        if ($error !== null) {
            $errors[self::inputName($path)] = ($key['label'] ?? $key['key']) . " $error";
            return $text;
        }
        return in_array($key['type'] ?? '', ['ui4', 'i4', 'ui8'], true) ? Form::validate($key['type'], $text)[0] : $text;
    }

    // What is wrong with a value for its key, or null.
    public static function problem(array $key, string $text): ?string
    {
        $kind = $key['kind'] ?? '';
        $type = $key['type'] ?? 'string';
        if ($kind === 'flag') {
            return in_array($text, ['0', '1'], true) ? null : 'must be on or off';
        }
        if ($kind === 'time') {
            return preg_match('/^\d{1,12}$/', trim($text)) ? null : 'must be a time in seconds since 1970 (digits only)';
        }
        [$value, $error] = Form::validate($type, $text);
        if ($error !== null) {
            return $error;
        }
        if (($key['separator'] ?? null) !== null && str_contains($value, $key['separator'])) {
            return "must not contain \"{$key['separator']}\"";
        }
        if (isset($key['min']) || isset($key['max'])) {
            $min = (int)($key['min'] ?? 0);
            $max = (int)($key['max'] ?? PHP_INT_MAX);
            if ((int)$value < $min || (int)$value > $max || strlen($value) > 19) {
                return "must be from $min to $max";
            }
        }
        return null;
    }

    public static function inputName(array $path): string
    {
        return 'v' . implode('', array_map(fn($k) => '[' . $k . ']', $path));
    }

    // ---- editing lists without saving -------------------------------------

    // "add:Path/To/List" or "remove:Path/To/List/3" on a state.
    public function edit(array $state, string $edit, ?int $kind): array
    {
        if (!preg_match('~^(add|remove):([A-Za-z0-9_]+(?:/[A-Za-z0-9_]+){0,15})$~', $edit, $m)) {
            return $state;
        }
        $path = explode('/', $m[2]);
        $index = null;
        if ($m[1] === 'remove') {
            $index = array_pop($path);
            if (!ctype_digit($index)) {
                return $state;
            }
        }
        $key = $this->keyAt($this->keys, $path, $state);
        if ($key === null || self::role($key) !== 'list') {
            return $state;
        }
        $entries = &self::at($state, $path);
        if (!is_array($entries)) {
            return $state;
        }
        if ($index === null) {
            if (count($entries) < self::MAX_ENTRIES) {
                $entries[] = $this->newElement($key, $kind);
            }
        } else {
            array_splice($entries, (int)$index, 1);
        }
        unset($entries);
        return $state;
    }

    // The schema key at a path of names and entry positions.
    public function keyAt(array $keys, array $path, array $state): ?array
    {
        $name = array_shift($path);
        foreach ($keys as $key) {
            if ($key['key'] !== $name) {
                continue;
            }
            if (!$path) {
                return $key;
            }
            if (self::role($key) === 'block') {
                return $this->keyAt($key['keys'] ?? [], $path, $state[$name] ?? []);
            }
            if (self::role($key) === 'list' && ctype_digit($path[0]) && ($key['list']['holds'] ?? '') === 'objects') {
                $entry = $state[$name][(int)$path[0]] ?? null;
                if (!is_array($entry)) {
                    return null;
                }
                array_shift($path);
                return $path ? $this->keyAt($this->elementKeys($key, self::kindOf($key, $entry)), $path, $entry) : null;
            }
        }
        return null;
    }

    private static function &at(array &$state, array $path): mixed
    {
        $node = &$state;
        foreach ($path as $step) {
            if (!is_array($node)) {
                $nothing = null;
                return $nothing;
            }
            $step = ctype_digit($step) ? (int)$step : $step;
            if (!array_key_exists($step, $node)) {
                $nothing = null;
                return $nothing;
            }
            $node = &$node[$step];
        }
        return $node;
    }

    // ---- saving -------------------------------------------------------------

    /**
     * Writes into the object's document what the sent state changes against
     * the stored one; returns the number of changed values and lists.
     */
    public function apply(\DOMDocument $doc, array $stored, array $sent): int
    {
        return $this->applyKeys($doc, $this->keys, $stored, $sent, []);
    }

    private function applyKeys(\DOMDocument $doc, array $keys, array $stored, array $sent, array $path): int
    {
        $changed = 0;
        foreach ($keys as $key) {
            $name = $key['key'];
            if (!array_key_exists($name, $sent) || !array_key_exists($name, $stored)) {
                continue;
            }
            $here = [...$path, $name];
            switch (self::role($key)) {
                case 'block':
                    $changed += $this->applyKeys($doc, $key['keys'] ?? [], $stored[$name], $sent[$name], $here);
                    break;
                case 'list':
                    if (!$this->sameEntries($key, $stored[$name], $sent[$name])) {
                        PropertyXml::replace($doc, $here, fn(\DOMDocument $d) => $this->listElement($d, $key, $sent[$name]));
                        ++$changed;
                    }
                    break;
                case 'value':
                case 'binary':
                    if (!Form::sameValue($key['type'], (string)$sent[$name], (string)$stored[$name])) {
                        PropertyXml::put($doc, $here, $key['type'], (string)$sent[$name]);
                        ++$changed;
                    }
                    break;
            }
        }
        return $changed;
    }

    private function sameEntries(array $key, array $a, array $b): bool
    {
        return $this->listText($key, $a) === $this->listText($key, $b);
    }

    private function listText(array $key, array $entries): string
    {
        $doc = PropertyXml::document('<RootXML xmlns:dt="' . PropertyXml::DT . '"/>');
        return $doc->saveXML($this->listElement($doc, $key, $entries));
    }

    // A list in its stored layout; an empty list is the descriptor a new object holds.
    private function listElement(\DOMDocument $doc, array $key, array $entries): \DOMElement
    {
        $list = $key['list'];
        $element = $doc->createElement($key['key']);
        if ($entries === []) {
            foreach ($key['keys'] ?? [] as $descriptor) {
                if (($descriptor['kind'] ?? '') === 'descriptor') {
                    $element->appendChild(self::defaultElement($doc, $descriptor));
                }
            }
            return $element;
        }
        $itemType = match ($list['holds'] ?? '') {
            'signed numbers' => 'i4',
            'texts' => 'string',
            default => 'ui4',
        };
        switch ($list['encoding']) {
            case 'joined':
                $separator = $list['separator'] ?? ';';
                return self::scalarElement($doc, $key['key'], 'string', implode('', array_map(fn($e) => $e . $separator, $entries)));
            case 'items':
                foreach (array_values($entries) as $i => $entry) {
                    $element->appendChild(self::scalarElement($doc, "item_$i", $itemType, (string)$entry));
                }
                return $element;
            case 'indexed':
                foreach (array_values($entries) as $i => $entry) {
                    $holder = $doc->createElement(sprintf('%s%04d', $key['key'], $i + 1));
                    $holder->appendChild(self::scalarElement($doc, $key['key'], $itemType, (string)$entry));
                    $element->appendChild($holder);
                }
                return $element;
            default:  // numbered, typed
                foreach (array_values($entries) as $i => $entry) {
                    $holder = $doc->createElement(sprintf('%s%04d', $list['element'], $i + 1));
                    $this->writeState($doc, $holder, $this->elementKeys($key, self::kindOf($key, $entry)), $entry);
                    $element->appendChild($holder);
                }
                return $element;
        }
    }

    private function writeState(\DOMDocument $doc, \DOMElement $parent, array $keys, array $state): void
    {
        foreach ($keys as $key) {
            $name = $key['key'];
            if (!array_key_exists($name, $state)) {
                continue;
            }
            switch (self::role($key)) {
                case 'block':
                    $block = $doc->createElement($name);
                    $this->writeState($doc, $block, $key['keys'] ?? [], $state[$name]);
                    $parent->appendChild($block);
                    break;
                case 'list':
                    $parent->appendChild($this->listElement($doc, $key, $state[$name]));
                    break;
                case 'skip':
                    break;
                default:
                    $parent->appendChild(self::scalarElement($doc, $name, $key['type'], (string)$state[$name]));
            }
        }
    }

    private static function scalarElement(\DOMDocument $doc, string $name, string $type, string $value): \DOMElement
    {
        $element = $doc->createElement($name);
        // By its prefix, not its namespace: the element is not in the tree
        // yet, and the root's declaration of dt is the only one wanted.
        $element->setAttribute('dt:dt', $type);
        $element->textContent = $value;
        return $element;
    }

    private static function defaultElement(\DOMDocument $doc, array $key): \DOMElement
    {
        if (($key['type'] ?? '') === 'set') {
            $element = $doc->createElement($key['key']);
            foreach ($key['keys'] ?? [] as $inner) {
                $element->appendChild(self::defaultElement($doc, $inner));
            }
            return $element;
        }
        return self::scalarElement($doc, $key['key'], $key['type'] ?? 'string', self::defaultText($key));
    }
}
