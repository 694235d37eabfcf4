<?php
// The settings form of an object: one row per value with its type, its
// default and a mark where the stored value differs from the default; after
// a refused save, what was typed with what is stored beside it.
declare(strict_types=1);

namespace QzWeb;

final class FormView
{
    // The typed settings form: one row per value, with its type, its default
    // and a mark where the stored value differs from the default.
    // $beside: after a refused save, show what is stored beside each value
    // typed differently.
    public static function rows(array $items, array $input, array $errors, bool $editable, bool $beside = false, int $depth = 0): string
    {
        $html = '';
        foreach ($items as $item) {
            if ($item instanceof Group) {
                $label = $item->listOf !== null ? 'list of ' . $item->listOf . ' entries' : 'set';
                $mark = $item->differs() ? ' <span class="mark">differs from default (empty list)</span>' : '';
                $html .= '<tr class="group depth-' . min($depth, 6) . ($item->differs() ? ' changed' : '') . '"><th colspan="4">'
                    . h($item->name()) . ' <span class="type">' . h($label) . '</span>' . $mark . '</th></tr>';
                if ($item->listOf !== null && !$item->items) {
                    $html .= '<tr class="depth-' . min($depth + 1, 6) . '"><td colspan="4" class="empty">no entries</td></tr>';
                }
                $html .= self::rows($item->items, $input, $errors, $editable, $beside, $depth + 1);
                continue;
            }
            $field = $item;
            $submitted = Form::submitted($input, $field);
            $value = $submitted ?? $field->shown();
            $error = $errors[$field->inputName()] ?? null;
            $classes = 'depth-' . min($depth, 6) . ($field->differs() ? ' changed' : '') . ($error !== null ? ' invalid' : '')
                . ($field->value === null ? ' unset' : '');
            $html .= '<tr class="' . $classes . '" data-key="' . h(implode('/', $field->path)) . '">'
                . '<th scope="row"><label for="' . h($field->id()) . '">' . h($field->name()) . '</label></th>'
                . '<td class="type">' . h($field->type) . '</td><td>';
            if ($field->editable()) {
                $html .= self::input($field, $value, $editable, $error !== null);
            } else {
                $shown = $field->type === 'bin.base64' ? strlen(base64_decode(preg_replace('/\s+/', '', $value)) ?: '') . ' bytes (binary, not editable here)' : $value;
                $html .= '<span class="readonly" id="' . h($field->id()) . '">' . h($shown) . '</span>';
            }
            if ($error !== null) {
                $html .= '<div class="field-error">' . h($error) . '</div>';
            }
            if ($beside && $submitted !== null && $field->editable()
                && !Form::sameValue($field->type, $submitted, $field->shown())) {
                $html .= '<div class="stored-now">Stored: <span class="stored-value">' . h($field->shown()) . '</span></div>';
            }
            $html .= '</td><td class="default">';
            if ($field->default === null) {
                $html .= '<span class="note">' . ($field->inList ? 'list entry' : 'no default') . '</span>';
            } else {
                $default = $field->type === 'bin.base64' ? 'binary' : $field->default;
                // Long defaults (process lists and the like) in full on hover only.
                $short = strlen($default) > 60 ? substr($default, 0, 57) . '…' : $default;
                $html .= '<span class="default-value" title="' . h($default) . '">' . h($short) . '</span>';
            }
            if ($field->differs()) {
                $html .= ' <span class="mark">differs</span>';
            }
            $html .= '</td></tr>';
        }
        return $html;
    }

    private static function input(Field $field, string $value, bool $editable, bool $invalid): string
    {
        $common = ' id="' . h($field->id()) . '" name="' . h($field->inputName()) . '"' . ($editable ? '' : ' disabled');
        if ($invalid) {
            // A number input would show nothing of what was refused.
            return '<input type="text"' . $common . ' value="' . h($value) . '" aria-invalid="true">';
        }
        switch ($field->type) {
            case 'ui4':
                return '<input type="number" min="0" max="' . Form::UINT32_MAX . '" step="1" inputmode="numeric"' . $common . ' value="' . h($value) . '">';
            case 'i4':
                return '<input type="number" min="-2147483648" max="2147483647" step="1"' . $common . ' value="' . h($value) . '">';
            case 'ui8':
                return '<input type="text" inputmode="numeric" pattern="[0-9]{1,20}"' . $common . ' value="' . h($value) . '">';
            default:
                if (str_contains($value, "\n") || strlen($value) > 80) {
                    return '<textarea rows="3"' . $common . '>' . h($value) . '</textarea>';
                }
                return '<input type="text"' . $common . ' value="' . h($value) . '">';
        }
    }
}
