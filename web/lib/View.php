<?php
// HTML output: the page frame, tables, forms with their CSRF token, and
// failures in readable form. Every text from outside goes through h().
declare(strict_types=1);

namespace QzWeb;

final class View
{
    public static function url(string $page, array $params = []): string
    {
        return '?' . http_build_query(['p' => $page] + $params, '', '&', PHP_QUERY_RFC3986);
    }

    public static function csrfField(): string
    {
        return '<input type="hidden" name="csrf" value="' . h(WebSession::csrfToken()) . '">';
    }

    // A POST form with its CSRF token.
    public static function form(string $action, string $inner, string $extra = ''): string
    {
        return '<form method="post" action="' . h($action) . '"' . $extra . '>' . self::csrfField() . $inner . '</form>';
    }

    public static function send(int $status, string $title, string $body): void
    {
        http_response_code($status);
        header('Content-Type: text/html; charset=utf-8');
        echo self::page($title, $body);
    }

    public static function page(string $title, string $body): string
    {
        $nav = '';
        if (WebSession::loggedOn()) {
            $links = [
                ['home', [], 'Tables'],
                ['table', ['t' => 1], 'Terminal servers'],
                ['table', ['t' => 19], 'Server groups'],
                ['pub', [], 'Published resources'],
                ['admins', [], 'Administrators'],
                ['icons', [], 'Icons'],
                ['values', ['t' => 26], 'Single values'],
                ['export', [], 'Export'],
            ];
            $items = '';
            foreach ($links as [$page, $params, $label]) {
                $items .= '<li><a href="' . h(self::url($page, $params)) . '">' . h($label) . '</a></li>';
            }
            $who = '<span class="who">' . h(WebSession::user()) . ' @ ' . h(WebSession::server()) . '</span>';
            $logoff = self::form(self::url('logoff'), '<button type="submit" class="link">Log off</button>', ' class="inline"');
            $nav = "<nav><ul>$items</ul><div class=\"session\">$who $logoff</div></nav>";
        }
        $flashes = '';
        foreach (WebSession::takeFlashes() as [$kind, $text]) {
            $flashes .= '<p class="flash ' . h($kind) . '" role="status">' . h($text) . '</p>';
        }
        return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            . '<meta name="viewport" content="width=device-width, initial-scale=1">'
            . '<title>' . h($title) . ' · qzsett console</title><link rel="stylesheet" href="style.css"></head>'
            . '<body><header><a class="brand" href="' . h(self::url('home')) . '">qzsett console</a>' . $nav . '</header>'
            . '<main><h1>' . h($title) . '</h1>' . $flashes . $body . '</main></body></html>';
    }

    // A library failure in readable form: what failed, the error code, the
    // error record's values, and the record itself.
    public static function failure(string $what, SettFailure $failure): string
    {
        $html = '<section class="error" role="alert"><h2>' . h($what) . '</h2>'
            . '<p><strong>' . h($failure->call) . '</strong> failed'
            . ($failure->errorCode === 0 && $failure->recordXml === ''
                ? ' (this call reports no error code)'
                : ' with error code <code class="errcode">' . h($failure->errorCode) . '</code>'
                    . (self::codeMeaning($failure->errorCode) !== '' ? ' (' . h(self::codeMeaning($failure->errorCode)) . ')' : ''))
            . '.</p>';
        $owner = $failure->lockOwner();
        if ($owner !== null) {
            $html .= '<p class="lock">The object is locked by <strong class="owner">' . h($owner) . '</strong>.</p>';
        }
        if ($failure->recordXml === '') {
            $explanation = preg_replace('/^\S+ failed(?: with error code -?\d+)?: ?/', '', $failure->getMessage());
            $html .= $explanation !== $failure->getMessage() ? '<p>' . h($explanation) . '</p>' : '';
        } else {
            $record = PropertyXml::parseOrNull($failure->recordXml);
            if ($record !== null && $record->entries) {
                $html .= '<dl class="record">' . self::recordItems($record) . '</dl>';
            } elseif ($record === null) {
                $html .= '<p>The error record is not readable XML.</p>';
            } else {
                $html .= '<p>The error record is empty.</p>';
            }
            $html .= '<details><summary>Error record as sent</summary><pre>' . h($failure->recordXml) . '</pre></details>';
        }
        return $html . '</section>';
    }

    private static function recordItems(PSet $set): string
    {
        $html = '';
        foreach ($set->entries as [$name, $node]) {
            $html .= '<dt>' . h($name) . '</dt><dd>'
                . ($node instanceof Scalar ? h($node->value) : '<dl>' . self::recordItems($node) . '</dl>') . '</dd>';
        }
        return $html;
    }

    public static function codeMeaning(int $code): string
    {
        return match ($code) {
            1 => 'not logged on',
            6 => 'locked by another session',
            71 => 'no connection',
            default => '',
        };
    }

    public static function notice(string $class, string $text): string
    {
        return '<p class="' . h($class) . '">' . h($text) . '</p>';
    }

    /** @param list<string> $headers @param list<list<string>> $rows cells are HTML */
    public static function table(array $headers, array $rows, string $empty): string
    {
        if (!$rows) {
            return '<p class="empty">' . h($empty) . '</p>';
        }
        $html = '<table class="list"><thead><tr>';
        foreach ($headers as $header) {
            $html .= '<th>' . h($header) . '</th>';
        }
        $html .= '</tr></thead><tbody>';
        foreach ($rows as $row) {
            $html .= '<tr><td>' . implode('</td><td>', $row) . '</td></tr>';
        }
        return $html . '</tbody></table>';
    }

    // The typed settings form: one row per value, with its type, its default
    // and a mark where the stored value differs from the default.
    public static function settingsRows(array $items, array $input, array $errors, bool $editable, int $depth = 0): string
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
                $html .= self::settingsRows($item->items, $input, $errors, $editable, $depth + 1);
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
