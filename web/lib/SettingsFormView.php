<?php
// The HTML of a SettingsForm: one row per setting with its label, help,
// input and default; check boxes for flags, lists of choices, number boxes
// with the model's range, lists with an entry per row and buttons to add
// and remove entries, binary values with their size and an upload to
// replace them. After a refused save, what is stored is shown beside each
// value typed differently.
declare(strict_types=1);

namespace QzWeb;

final class SettingsFormView
{
    private const PREVIEW_BYTES = 24;

    // Values stored apart from their default, counted while the rows are made.
    public int $differing = 0;

    /**
     * @param array $state what the inputs show (stored, or what was sent)
     * @param array $stored what is stored (for "differs" marks and for showing it beside)
     * @param ?PSet $raw the stored object, for values the form only shows
     * @param ?string $download the URL of a binary value's bytes, without its key
     */
    public function __construct(
        private SettingsForm $form,
        private array $state,
        private array $stored,
        private ?PSet $raw,
        private array $errors,
        private bool $editable,
        private bool $beside,
        private ?string $download = null
    ) {
    }

    public function rows(): string
    {
        return $this->keyRows($this->form->keys, $this->state, $this->stored, $this->raw, [], 0);
    }

    // $entry: the keys of a list entry, whose values are all its own (none is "not stored").
    private function keyRows(array $keys, array $state, array $stored, ?PSet $raw, array $path, int $depth, bool $entry = false): string
    {
        $html = '';
        foreach ($keys as $key) {
            $name = $key['key'];
            $here = [...$path, $name];
            $node = $raw?->get($name);
            switch (SettingsForm::role($key)) {
                case 'skip':
                    break;
                case 'block':
                    $html .= $this->groupRow($key, $here, $depth, '')
                        . $this->keyRows($key['keys'] ?? [], $state[$name] ?? [], $stored[$name] ?? [],
                            $node instanceof PSet ? $node : null, $here, $depth + 1, $entry);
                    break;
                case 'list':
                    $html .= $this->listRows($key, $state[$name] ?? null, $stored[$name] ?? null, $node, $here, $depth);
                    break;
                default:
                    $html .= $this->valueRow($key, $state[$name] ?? null, $stored[$name] ?? null, $node, $here, $depth, $entry);
            }
        }
        return $html;
    }

    private static function label(array $key, array $path, bool $for = true): string
    {
        $id = self::id($path);
        $help = isset($key['help']) ? '<div class="help">' . h($key['help']) . '</div>' : '';
        return ($for ? '<label for="' . h($id) . '">' : '<span class="label">') . h($key['label'] ?? $key['key'])
            . ($for ? '</label>' : '</span>') . ' <code class="key">' . h($key['key']) . '</code>' . $help;
    }

    private static function id(array $path): string
    {
        return 'f-' . implode('-', array_map('bin2hex', $path));
    }

    private function groupRow(array $key, array $path, int $depth, string $extra): string
    {
        return '<tr class="group depth-' . min($depth, 6) . '" data-key="' . h(implode('/', $path)) . '"><th colspan="3">'
            . self::label($key, $path, false) . $extra . '</th></tr>';
    }

    private function valueRow(array $key, ?string $value, ?string $stored, PSet|Scalar|null $node, array $path, int $depth,
                              bool $entry): string
    {
        $role = SettingsForm::role($key);
        $name = SettingsForm::inputName($path);
        $error = $this->errors[$name] ?? null;
        $default = SettingsForm::defaultText($key);
        $isStored = $entry || $node !== null;
        $differs = $stored !== null && $isStored && ($key['default'] ?? null) !== null
            && !Form::sameValue($key['type'] ?? 'string', $stored, $default);
        $this->differing += $differs ? 1 : 0;
        $classes = 'depth-' . min($depth, 6) . ($differs ? ' changed' : '') . ($error !== null ? ' invalid' : '')
            . ($isStored ? '' : ' unset') . ' kind-' . preg_replace('/[^a-z]/', '', $key['kind'] ?? '');
        $html = '<tr class="' . $classes . '" data-key="' . h(implode('/', $path)) . '"><th scope="row">'
            . self::label($key, $path, $role === 'value' || $role === 'binary') . '</th><td>';
        if ($role === 'value' && $value !== null) {
            $html .= $this->input($key, $value, $path, $error !== null);
        } elseif ($role === 'binary' && $value !== null) {
            $html .= $this->binary($key, $value, $stored, $path);
        } else {
            $html .= '<span class="readonly">' . h(self::shownText($key, $node)) . '</span>';
        }
        if ($error !== null) {
            $html .= '<div class="field-error">' . h($error) . '</div>';
        }
        if ($this->beside && $value !== null && $stored !== null && !Form::sameValue($key['type'] ?? 'string', $value, $stored)) {
            $html .= '<div class="stored-now">Stored: <span class="stored-value">' . h(self::display($key, $stored)) . '</span></div>';
        }
        $html .= '</td><td class="default">';
        if (($key['default'] ?? null) !== null && ($key['kind'] ?? '') !== 'binary') {
            $shown = self::display($key, $default);
            $short = strlen($shown) > 60 ? substr($shown, 0, 57) . '…' : $shown;
            $html .= '<span class="default-value" title="' . h($shown) . '">' . h($short) . '</span>';
        } elseif (($key['kind'] ?? '') === 'time') {
            $html .= '<span class="note">when created' . (($key['defaultFromNow'] ?? 0) ? ' + ' . h($key['defaultFromNow']) . ' s' : '') . '</span>';
        }
        if ($differs) {
            $html .= ' <span class="mark">differs</span>';
        }
        return $html . '</td></tr>';
    }

    // A value as an administrator reads it: on/off, a choice's name, a time's date.
    private static function display(array $key, string $value): string
    {
        switch ($key['kind'] ?? '') {
            case 'flag':
                return $value === '1' ? 'on' : ($value === '0' ? 'off' : $value);
            case 'choice':
                foreach ($key['values'] ?? [] as $choice) {
                    if ((string)$choice['value'] === trim($value)) {
                        return $choice['label'] . ' (' . $value . ')';
                    }
                }
                return $value;
            case 'time':
                return ctype_digit(trim($value)) ? gmdate('Y-m-d H:i:s', (int)$value) . ' UTC' : $value;
            case 'binary':
                return strlen(base64_decode($value, false) ?: '') . ' bytes';
            default:
                return $value;
        }
    }

    private static function shownText(array $key, PSet|Scalar|null $node): string
    {
        if ($node instanceof PSet) {
            return count($node->entries) . ' entries (not editable here)';
        }
        $value = $node instanceof Scalar ? $node->value : SettingsForm::defaultText($key);
        return match ($key['kind'] ?? '') {
            'password' => $value === '' ? 'not set' : 'set (kept as stored)',
            default => self::display($key, $value),
        };
    }

    private function input(array $key, string $value, array $path, bool $invalid): string
    {
        $name = h(SettingsForm::inputName($path));
        $common = ' id="' . h(self::id($path)) . '" name="' . $name . '"' . ($this->editable ? '' : ' disabled')
            . ($invalid ? ' aria-invalid="true"' : '');
        $type = $key['type'] ?? 'string';
        switch ($key['kind'] ?? '') {
            case 'flag':
                if ($invalid || !in_array($value, ['0', '1'], true)) {
                    break;  // shown as text, so what was refused stays visible
                }
                // The hidden 0 is what is sent when the box is not ticked.
                return '<input type="hidden" name="' . $name . '" value="0"' . ($this->editable ? '' : ' disabled') . '>'
                    . '<input type="checkbox" value="1"' . $common . ($value === '1' ? ' checked' : '') . '>';
            case 'choice':
                if ($invalid) {
                    break;
                }
                $options = '';
                $known = false;
                foreach ($key['values'] ?? [] as $choice) {
                    $selected = (string)$choice['value'] === trim($value);
                    $known = $known || $selected;
                    $options .= '<option value="' . h($choice['value']) . '"' . ($selected ? ' selected' : '') . '>'
                        . h($choice['label']) . '</option>';
                }
                if (!$known) {
                    $options = '<option value="' . h($value) . '" selected>' . h($value) . ' (a value without a name)</option>' . $options;
                }
                return '<select' . $common . '>' . $options . '</select>';
            case 'time':
                return '<input type="text" inputmode="numeric" pattern="[0-9]{1,12}" size="12"' . $common . ' value="' . h($value) . '">'
                    . ' <span class="note">' . h(self::display($key, $value)) . '</span>';
        }
        if ($invalid) {
            // A number box would show nothing of what was refused.
            return '<input type="text"' . $common . ' value="' . h($value) . '">';
        }
        if ($type === 'ui4' || $type === 'i4') {
            $min = $key['min'] ?? ($type === 'ui4' ? 0 : -2147483648);
            $max = $key['max'] ?? ($type === 'ui4' ? (int)Form::UINT32_MAX : 2147483647);
            return '<input type="number" step="1" min="' . h($min) . '" max="' . h($max) . '" required' . $common
                . ' value="' . h($value) . '">';
        }
        if ($type === 'ui8') {
            return '<input type="text" inputmode="numeric" pattern="[0-9]{1,20}" required' . $common . ' value="' . h($value) . '">';
        }
        if (str_contains($value, "\n") || strlen($value) > 80) {
            return '<textarea rows="3"' . $common . '>' . h($value) . '</textarea>';
        }
        return '<input type="text"' . $common . ' value="' . h($value) . '">';
    }

    private function binary(array $key, string $value, ?string $stored, array $path): string
    {
        $bytes = base64_decode(preg_replace('/\s+/', '', $value), false);
        if ($bytes === false) {
            return '<span class="readonly">not readable as base64</span>';
        }
        $preview = bin2hex(substr($bytes, 0, self::PREVIEW_BYTES));
        $html = '<span class="binary">' . h(strlen($bytes)) . ' bytes'
            . ($bytes === '' ? '' : ': <code>' . h(trim(chunk_split($preview, 2, ' '))) . (strlen($bytes) > self::PREVIEW_BYTES ? ' …' : '') . '</code>')
            . '</span>';
        if ($this->download !== null) {
            $html .= ' <a href="' . h($this->download . '&key=' . rawurlencode(implode('/', $path))) . '">Download</a>';
        }
        if ($this->editable) {
            $html .= '<div><label class="upload">Replace with a file <input type="file" id="' . h(self::id($path))
                . '" name="uploads[' . h(implode('/', $path)) . ']"></label></div>';
        }
        if ($this->beside && $stored !== null && !Form::sameValue('bin.base64', $value, $stored)) {
            // A file chosen for a save that was refused: sent again with the next save.
            $html .= '<input type="hidden" name="kept[' . h(implode('/', $path)) . ']" value="' . h($value) . '">';
        }
        return $html;
    }

    private function listRows(array $key, ?array $entries, ?array $stored, PSet|Scalar|null $node, array $path, int $depth): string
    {
        $where = implode('/', $path);
        if ($entries === null) {
            return $this->groupRow($key, $path, $depth, ' <span class="note">stored in a form this console does not edit</span>');
        }
        $count = count($entries);
        $differs = $this->beside && $stored !== null && $stored !== $entries;
        $html = $this->groupRow($key, $path, $depth, ' <span class="note">' . $count . ' ' . ($count === 1 ? 'entry' : 'entries') . '</span>'
            . ($differs ? ' <span class="stored-now">Stored: ' . count($stored) . ' ' . (count($stored) === 1 ? 'entry' : 'entries') . '</span>' : '')
            . ($this->editable ? '<input type="hidden" name="lists[' . h($where) . ']" value="1">' : ''));
        $objects = ($key['list']['holds'] ?? '') === 'objects';
        foreach ($entries as $index => $entry) {
            $entryPath = [...$path, (string)$index];
            $remove = $this->editable
                ? '<button type="submit" class="small secondary" formnovalidate name="edit" value="remove:' . h($where . '/' . $index) . '">Remove</button>'
                : '';
            if ($objects && is_array($entry)) {
                $kind = $this->kindOf($key, $entry);
                $keys = $this->form->elementKeys($key, $kind);
                $title = 'Entry ' . ($index + 1) . ($kind !== null ? ': ' . $this->typeLabel($key, $kind) : '');
                $html .= '<tr class="entry depth-' . min($depth + 1, 6) . '" data-key="' . h(implode('/', $entryPath)) . '">'
                    . '<th colspan="2">' . h($title) . '</th><td>' . $remove . '</td></tr>'
                    . $this->keyRows($keys, $entry, [], null, $entryPath, $depth + 2, true);
            } else {
                $item = ['key' => $key['key'], 'label' => 'Entry ' . ($index + 1),
                    'type' => ($key['list']['holds'] ?? '') === 'texts' ? 'string' : (($key['list']['holds'] ?? '') === 'signed numbers' ? 'i4' : 'ui4'),
                    'kind' => ($key['list']['holds'] ?? '') === 'texts' ? 'text' : 'number'];
                $name = SettingsForm::inputName($entryPath);
                $error = $this->errors[$name] ?? null;
                $html .= '<tr class="entry depth-' . min($depth + 1, 6) . ($error !== null ? ' invalid' : '') . '" data-key="'
                    . h(implode('/', $entryPath)) . '"><th scope="row"><label for="' . h(self::id($entryPath)) . '">'
                    . h($item['label']) . '</label></th><td>' . $this->input($item, (string)$entry, $entryPath, $error !== null)
                    . ($error !== null ? '<div class="field-error">' . h($error) . '</div>' : '') . '</td><td>' . $remove . '</td></tr>';
            }
        }
        if ($this->editable && $count < SettingsForm::MAX_ENTRIES) {
            $choose = '';
            if (($key['list']['encoding'] ?? '') === 'typed') {
                $options = '';
                foreach (array_keys($key['list']['elementTypes'] ?? []) as $kind) {
                    $options .= '<option value="' . $kind . '">' . h($this->typeLabel($key, $kind)) . '</option>';
                }
                $choose = ' <label>of the kind <select name="kinds[' . h($where) . ']">' . $options . '</select></label>';
            }
            $html .= '<tr class="add depth-' . min($depth + 1, 6) . '" data-key="' . h($where) . '/add"><td colspan="3">'
                . '<button type="submit" class="small secondary" formnovalidate name="edit" value="add:' . h($where) . '">Add an entry</button>'
                . $choose . '</td></tr>';
        }
        return $html;
    }

    private function kindOf(array $key, array $entry): ?int
    {
        $kindKey = $key['list']['kindKey'] ?? null;
        $value = $kindKey === null ? null : ($entry[$kindKey] ?? null);
        return is_string($value) && ctype_digit($value) ? (int)$value : null;
    }

    private function typeLabel(array $key, int $kind): string
    {
        return $this->form->elementTypeLabel($key, $kind);
    }
}
