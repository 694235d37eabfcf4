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
                ['import', [], 'Import'],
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

    // A library failure in the administrator's words: what failed, what to
    // do, and beneath it, for whoever looks into it, the call, its code and
    // its record (without the service's folders).
    public static function failure(string $what, SettFailure $failure): string
    {
        [$happened, $advice] = Messages::explain($failure);
        $html = '<section class="error" role="alert"><h2>' . h($what) . '</h2>'
            . '<p class="why">' . h($happened) . '</p><p class="advice">' . h($advice) . '</p>';
        $owner = $failure->lockOwner();
        if ($owner !== null && $owner !== '') {
            $html .= '<p class="lock">Locked by <strong class="owner">' . h($owner) . '</strong>.</p>';
        }
        $html .= '<details class="detail"><summary>Details</summary><p>'
            . h($failure->call) . ' returned error code <code class="errcode">'
            . h($failure->errorCode !== 0 ? $failure->errorCode : $failure->connectError) . '</code>.</p>';
        $record = $failure->record();
        if ($record !== null && $record->entries) {
            $html .= '<dl class="record">' . self::recordItems($record) . '</dl>';
        } elseif ($failure->recordXml !== '') {
            $html .= '<pre>' . h(Messages::scrub($failure->recordXml)) . '</pre>';
        }
        return $html . '</details></section>';
    }

    private static function recordItems(PSet $set): string
    {
        $html = '';
        foreach ($set->entries as [$name, $node]) {
            $html .= '<dt>' . h($name) . '</dt><dd>'
                . ($node instanceof Scalar ? h(Messages::scrub($node->value)) : '<dl>' . self::recordItems($node) . '</dl>') . '</dd>';
        }
        return $html;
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
}
