<?php
// One console session's process: it logs on once, then serves that
// session's requests on its own socket (s-<random>.sock in the worker's
// folder) to whoever presents the session key it handed out at logon.
//
// It logs off and ends on the console's log-off, after the idle time with
// no request, on SIGTERM, SIGINT or SIGHUP, when its socket file is removed,
// and when the worker that started it is gone.
declare(strict_types=1);

namespace QzWeb\Worker;

use QzWeb\Library;
use QzWeb\SettFailure;

final class SessionProcess
{
    // A web request holds its connection while it works; this bounds a
    // request that never ends.
    private const REQUEST_GAP_SECONDS = 300.0;

    private bool $stopping = false;

    public function __construct(private string $dir, private int $idleSeconds, private int $supervisorPid)
    {
    }

    public function run(Channel $logon, string $server, string $user, #[\SensitiveParameter] string $password): int
    {
        pcntl_async_signals(true);
        foreach ([SIGTERM, SIGINT, SIGHUP] as $signal) {
            pcntl_signal($signal, function (): void {
                $this->stopping = true;
            });
        }
        @cli_set_process_title("qzweb-worker: session of $user at $server");
        try {
            $session = Library::connect($server, $user, $password);
        } catch (SettFailure $failure) {
            $logon->sendValue(['failure' => $failure->toArray()]);
            return 0;
        } catch (\Throwable $e) {
            Log::line('the library could not be used: ' . $e->getMessage());
            $logon->sendValue(['error' => 'the worker could not load the settings library']);
            return 1;
        }
        $password = '';

        $path = "$this->dir/s-" . bin2hex(random_bytes(12)) . '.sock';
        $old = umask(0077);
        $listener = @stream_socket_server('unix://' . $path, $errno, $error);
        umask($old);
        if ($listener === false) {
            Log::line("cannot listen on $path: $error");
            $session->close();
            $logon->sendValue(['error' => 'the worker could not open a socket for the session']);
            return 1;
        }
        $key = random_bytes(32);
        $ops = new SessionOps($session);
        try {
            $logon->sendValue(['ok' => ['socket' => basename($path), 'key' => bin2hex($key)]]);
            $logon->close();
            Log::line("$user logged on to $server");
            $this->serveUntilDone($listener, $path, $key, $ops);
        } catch (ChannelError $e) {
            Log::line('the logon answer could not be sent: ' . $e->getMessage());
        } finally {
            $ops->close();
            fclose($listener);
            @unlink($path);
        }
        Log::line("session of $user ended");
        return 0;
    }

    /** @param resource $listener */
    private function serveUntilDone($listener, string $path, string $key, SessionOps $ops): void
    {
        $lastRequest = time();
        while (!$this->stopping) {
            if (posix_getppid() !== $this->supervisorPid) {
                Log::line('the worker is gone; logging off');
                return;
            }
            if (!file_exists($path)) {
                return;
            }
            if (time() - $lastRequest > $this->idleSeconds) {
                Log::line('idle for ' . $this->idleSeconds . ' s; logging off');
                return;
            }
            $read = [$listener];
            $write = $except = null;
            if (@stream_select($read, $write, $except, 1) < 1) {
                continue;
            }
            $connection = @stream_socket_accept($listener, 0);
            if ($connection === false) {
                continue;
            }
            $served = $this->serve(new Channel($connection), $key, $ops);
            if ($served === null) {
                continue;  // not the console: no request of this session
            }
            $lastRequest = time();
            if ($served === 'logoff') {
                return;
            }
        }
    }

    // One console request's connection: the key, then calls until it
    // closes. Null when the key was wrong, 'logoff' when asked to end.
    private function serve(Channel $channel, string $key, SessionOps $ops): ?string
    {
        try {
            $sent = $channel->receive(5.0, Channel::MAX_KEY);
            if ($sent === null || !hash_equals(bin2hex($key), $sent)) {
                Log::line('refused a connection without the session key');
                return null;
            }
            while (!$this->stopping && ($request = $channel->receiveValue(self::REQUEST_GAP_SECONDS)) !== null) {
                if (($request['op'] ?? '') === 'logoff') {
                    $channel->sendValue(['ok' => true]);
                    return 'logoff';
                }
                $channel->sendValue($ops->handle($request));
            }
        } catch (ChannelError $e) {
            Log::line('a console connection broke: ' . $e->getMessage());
        } finally {
            $channel->close();
        }
        return 'served';
    }
}
