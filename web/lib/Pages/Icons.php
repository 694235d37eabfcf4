<?php
// The stored icons (as PNG, converted by the library) and adding one.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\BadRequest;
use QzWeb\Kind;
use QzWeb\Messages;
use QzWeb\SettFailure;
use QzWeb\View;
use QzWeb\WebSession;

use function QzWeb\h;

final class Icons
{
    public const MAX_BYTES = 1024 * 1024;

    public static function page(): void
    {
        $session = App::session();
        $cells = '';
        foreach ($session->enumIcons() as $id) {
            try {
                $png = $session->iconPng($id);
                $image = str_starts_with($png, "\x89PNG\r\n\x1a\n")
                    ? '<img alt="icon ' . h($id) . '" src="data:image/png;base64,' . base64_encode($png) . '">'
                    : '<span class="note">no picture (the image converter is missing or cannot read this icon)</span>';
            } catch (SettFailure $failure) {
                $image = '<span class="note">' . h(Messages::explain($failure)[0]) . '</span>';
            }
            $cells .= '<figure class="icon">' . $image . '<figcaption>Icon ' . h($id) . ' · <a href="'
                . h(View::url('delete', ['t' => Kind::icons(), 'id' => $id])) . '">Delete…</a></figcaption></figure>';
        }
        $body = ($cells === '' ? '<p class="empty">No icons are stored.</p>' : '<div class="icons">' . $cells . '</div>')
            . '<h2>Add an icon</h2>'
            . View::form(View::url('icons'), '<label>Icon file (.ico) <input type="file" name="icon" accept=".ico" required></label>'
                . '<button type="submit">Upload</button>', ' class="inline" enctype="multipart/form-data"');
        View::send(200, 'Icons (table ' . Kind::icons() . ')', $body);
    }

    public static function add(): void
    {
        $bytes = self::upload('icon', 6, self::MAX_BYTES, 'icon file');
        // An .ico file starts with reserved 0 and type 1.
        if (substr($bytes, 0, 4) !== "\0\0\1\0") {
            throw new BadRequest('This is not an .ico file.');
        }
        $id = App::session()->createIcon($bytes);
        WebSession::flash('ok', "Stored icon $id.");
        App::redirect(View::url('icons'));
    }

    // The bytes of an uploaded file, checked for size.
    public static function upload(string $name, int $min, int $max, string $what): string
    {
        $file = $_FILES[$name] ?? null;
        if (!is_array($file) || !is_int($file['error'] ?? null) || $file['error'] !== UPLOAD_ERR_OK
            || !is_string($file['tmp_name'] ?? null) || !is_uploaded_file($file['tmp_name'])) {
            throw new BadRequest("No $what arrived (choose a file of at most " . intdiv($max, 1024) . ' KiB).');
        }
        if ($file['size'] < $min || $file['size'] > $max) {
            throw new BadRequest("The $what must be $min bytes to " . intdiv($max, 1024) . ' KiB long.');
        }
        $bytes = file_get_contents($file['tmp_name']);
        if ($bytes === false) {
            throw new BadRequest("The $what could not be read.");
        }
        return $bytes;
    }
}
