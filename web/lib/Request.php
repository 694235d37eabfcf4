<?php
// Parameters of a request, checked: numbers in range, texts that XML and the
// library can carry. A bad one is a BadRequest.
declare(strict_types=1);

namespace QzWeb;

final class Request
{
    public static function uint(array $from, string $name): int
    {
        $value = $from[$name] ?? null;
        if (!is_string($value) || !preg_match('/^\d{1,10}$/', $value) || (int)$value > 0xFFFFFFFF) {
            throw new BadRequest("The parameter \"$name\" must be a whole number from 0 to 4294967295.");
        }
        return (int)$value;
    }

    public static function text(array $from, string $name, string $label, int $max, bool $required): string
    {
        $value = $from[$name] ?? '';
        if (!is_string($value)) {
            throw new BadRequest("$label must be text.");
        }
        [$text, $error] = Form::validateText($value, $max);
        if ($error !== null) {
            throw new BadRequest("$label $error.");
        }
        if ($required && trim($text) === '') {
            throw new BadRequest("$label must not be empty.");
        }
        return $text;
    }

    // The visitor a failed logon is counted against.
    public static function visitor(): string
    {
        $address = $_SERVER['REMOTE_ADDR'] ?? '';
        return is_string($address) && $address !== '' ? $address : 'unknown';
    }
}
