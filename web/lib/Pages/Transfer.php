<?php
// Export and import of the whole configuration by the service, to and from
// a file in the exports folder of its data folder.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Request;
use QzWeb\SettFailure;
use QzWeb\View;
use QzWeb\WebSession;

use function QzWeb\h;

final class Transfer
{
    private const WHERE = 'The file is in the exports folder of the service\'s data folder, on the machine where the service runs.';

    public static function exportPage(string $problem = '', int $status = 200, string $path = ''): void
    {
        $path = $path !== '' ? $path : 'farm-export-' . date('Ymd-His') . '.xml';
        $body = $problem . '<p>The service writes the whole configuration to a file. ' . h(self::WHERE) . '</p>'
            . View::form(View::url('export'), '<label>File name <input name="path" required maxlength="255" value="' . h($path) . '"></label>'
                . '<button type="submit">Export</button>', ' class="inline"');
        View::send($status, 'Export the configuration', $body);
    }

    public static function exportPost(): void
    {
        $path = Request::text($_POST, 'path', 'File name', 255, true);
        try {
            App::session()->export($path);
        } catch (SettFailure $failure) {
            self::exportPage(View::failure('Export failed', $failure), 502, $path);
            return;
        }
        WebSession::flash('ok', "The service exported the configuration to $path in the exports folder of its data folder.");
        App::redirect(View::url('export'));
    }

    public static function importPage(string $problem = '', int $status = 200, string $path = ''): void
    {
        $body = $problem . '<p>The service replaces the whole configuration (objects, icons and single values) with '
            . 'what an export file holds. ' . h(self::WHERE) . '</p>'
            . View::form(View::url('import'), '<label>File name <input name="path" required maxlength="255" value="' . h($path) . '"></label>'
                . '<label class="confirm"><input type="checkbox" name="replace" value="1" required> '
                . 'Replace the whole configuration</label>'
                . '<button type="submit" class="danger">Import</button>', ' class="inline"');
        View::send($status, 'Import a configuration', $body);
    }

    public static function importPost(): void
    {
        $path = Request::text($_POST, 'path', 'File name', 255, true);
        if (($_POST['replace'] ?? '') !== '1') {
            self::importPage(View::notice('error', 'Nothing was imported: tick “Replace the whole configuration” to confirm.'), 422, $path);
            return;
        }
        try {
            App::session()->import($path);
        } catch (SettFailure $failure) {
            self::importPage(View::failure('Import failed', $failure), 502, $path);
            return;
        }
        WebSession::flash('ok', "The service imported the configuration from $path.");
        App::redirect(View::url('home'));
    }
}
