<?php
// Loads the console's classes on first use: QzWeb\Name from lib/Name.php,
// QzWeb\Part\Name from lib/Part/Name.php. Also the one function every page
// uses, h().
declare(strict_types=1);

namespace QzWeb;

spl_autoload_register(static function (string $class): void {
    if (!str_starts_with($class, __NAMESPACE__ . '\\')) {
        return;
    }
    $path = __DIR__ . '/' . str_replace('\\', '/', substr($class, strlen(__NAMESPACE__) + 1)) . '.php';
    if (is_file($path)) {
        require $path;
    }
});

// Everything that comes from the store or the request goes through h()
// on its way into HTML; object names are text anyone with write access chose.
function h(string|int|null $text): string
{
    return htmlspecialchars((string)$text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
}
