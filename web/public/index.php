<?php
// The console's one entry point: the document root of a web server, or the
// router script of `php -S` (see scripts/web).
declare(strict_types=1);

if (PHP_SAPI === 'cli-server' && parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH) === '/style.css') {
    return false;  // php -S serves the file itself
}

// No reply names the language it is written in.
header_remove('X-Powered-By');
// Failures are logged, never shown, and logged without call arguments.
ini_set('display_errors', '0');
ini_set('log_errors', '1');
ini_set('zend.exception_ignore_args', '1');

require_once dirname(__DIR__) . '/lib/bootstrap.php';

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
if (PHP_SAPI === 'cli-server' && $path !== '/' && $path !== '/index.php') {
    http_response_code(404);
    header('Content-Type: text/plain; charset=utf-8');
    echo "Not found\n";
    return;
}
QzWeb\App::run();
