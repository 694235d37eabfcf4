<?php
// What a settings form sent: its state, checked against the schema (what is
// wrong goes by input name), and list entries added or removed on the page
// before a save.
declare(strict_types=1);

namespace QzWeb;

final class SettingsInput
{
    public function __construct(private SettingsForm $form)
    {
    }

    /**
     * The state the form sent. Lists carry a marker (lists[path]) so that
     * an emptied list is told from one the form did not send; a binary value
     * is replaced by its upload (uploads[path]), if any.
     * @return array{0: array, 1: array<string, string>} the state, and what is wrong by input name
     */
    public function sentState(array $stored, array $sent, array $lists, array $uploads): array
    {
        $errors = [];
        $state = $this->sentOf($this->form->keys, $stored, $sent, $lists, $uploads, [], $errors);
        return [$state, $errors];
    }

    private function sentOf(array $keys, array $stored, mixed $sent, array $lists, array $uploads, array $path, array &$errors): array
    {
        $state = $stored;
        $sent = is_array($sent) ? $sent : [];
        foreach ($keys as $key) {
            $name = $key['key'];
            $here = [...$path, $name];
            $role = SettingsForm::role($key);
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
        foreach (array_slice($numbered, 0, SettingsForm::MAX_ENTRIES, true) as $index => $entry) {
            $here = [...$path, (string)count($entries)];
            if ($holds === 'objects') {
                $kind = is_array($entry) ? SettingsForm::kindOf($key, $entry) : null;
                $keys = $this->form->elementKeys($key, $kind);
                $entries[] = $this->sentOf($keys, $this->form->stateOf($keys, null), $entry, $lists, $uploads, $here, $errors);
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
            $errors[SettingsForm::inputName($path)] = ($key['label'] ?? $key['key']) . " $error";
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
        $key = $this->keyAt($this->form->keys, $path, $state);
        if ($key === null || SettingsForm::role($key) !== 'list') {
            return $state;
        }
        $entries = &self::at($state, $path);
        if (!is_array($entries)) {
            return $state;
        }
        if ($index === null) {
            if (count($entries) < SettingsForm::MAX_ENTRIES) {
                $entries[] = $this->form->newElement($key, $kind);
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
            if (SettingsForm::role($key) === 'block') {
                return $this->keyAt($key['keys'] ?? [], $path, $state[$name] ?? []);
            }
            if (SettingsForm::role($key) === 'list' && ctype_digit($path[0]) && ($key['list']['holds'] ?? '') === 'objects') {
                $entry = $state[$name][(int)$path[0]] ?? null;
                if (!is_array($entry)) {
                    return null;
                }
                array_shift($path);
                return $path ? $this->keyAt($this->form->elementKeys($key, SettingsForm::kindOf($key, $entry)), $path, $entry) : null;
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
}
