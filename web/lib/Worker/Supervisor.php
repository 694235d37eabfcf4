<?php
// The console's worker: it listens on control.sock in its private folder,
// and for each logon the console asks for, starts a session process (a
// fork) that logs on to the settings service and keeps that library session
// for the console session until log-off, an idle time-out or the worker's
// stop. It never loads the library itself: only session processes do, each
// after its fork.
//
// It stops on SIGTERM, SIGINT or SIGHUP, and when its folder goes away;
// stopping ends every session process it started.
declare(strict_types=1);

namespace QzWeb\Worker;

final class Supervisor
{
    public const CONTROL = 'control.sock';
    public const TOKEN = 'token';
    private const LOCK = 'worker.lock';

    /** @var array<int, true> the session processes still running */
    private array $children = [];
    private bool $stopping = false;
    private string $token = '';
    /** @var resource|null */
    private $listener = null;
    /** @var resource|null held while this worker serves the folder */
    private $lock = null;

    public function __construct(private string $dir, private int $idleSeconds, private int $maxSessions)
    {
    }

    public function run(): int
    {
        $this->lock = fopen("$this->dir/" . self::LOCK, 'c');
        if ($this->lock === false || !flock($this->lock, LOCK_EX | LOCK_NB)) {
            Log::line("another worker (or its sessions) still serves $this->dir");
            return 1;
        }
        // What an earlier worker left behind after a kill.
        foreach (glob("$this->dir/s-*.sock") ?: [] as $stale) {
            @unlink($stale);
        }
        @unlink("$this->dir/" . self::CONTROL);
        $this->token = random_bytes(32);
        self::writePrivate("$this->dir/" . self::TOKEN, bin2hex($this->token));

        $old = umask(0077);
        $listener = @stream_socket_server('unix://' . "$this->dir/" . self::CONTROL, $errno, $error);
        umask($old);
        if ($listener === false) {
            Log::line("cannot listen on $this->dir/" . self::CONTROL . ": $error");
            return 1;
        }
        $this->listener = $listener;
        pcntl_async_signals(true);
        foreach ([SIGTERM, SIGINT, SIGHUP] as $signal) {
            pcntl_signal($signal, function (): void {
                $this->stopping = true;
            });
        }
        Log::line("listening on $this->dir/" . self::CONTROL);
        while (!$this->stopping) {
            $this->reap();
            if (!is_dir($this->dir) || !file_exists("$this->dir/" . self::CONTROL)) {
                Log::line("$this->dir is gone; stopping");
                break;
            }
            $read = [$this->listener];
            $write = $except = null;
            if (@stream_select($read, $write, $except, 1) > 0) {
                $connection = @stream_socket_accept($this->listener, 0);
                if ($connection !== false) {
                    $this->handle($connection);
                }
            }
        }
        $this->shutDown();
        return 0;
    }

    /** @param resource $connection */
    private function handle($connection): void
    {
        $channel = new Channel($connection);
        try {
            $key = $channel->receive(2.0, Channel::MAX_KEY);
            if ($key === null || !hash_equals(bin2hex($this->token), $key)) {
                Log::line('refused a connection without the worker token');
                return;
            }
            $request = $channel->receiveValue(2.0) ?? [];
            $op = $request['op'] ?? '';
            if ($op === 'ping') {
                $channel->sendValue(['ok' => true]);
                return;
            }
            if ($op !== 'logon' || !is_string($request['server'] ?? null) || !is_string($request['user'] ?? null)
                || !is_string($request['password'] ?? null)) {
                $channel->sendValue(['error' => 'not a request this worker serves']);
                return;
            }
            if (count($this->children) >= $this->maxSessions) {
                $channel->sendValue(['busy' => $this->maxSessions]);
                return;
            }
            $pid = pcntl_fork();
            if ($pid === -1) {
                $channel->sendValue(['error' => 'the worker could not start a session process']);
                return;
            }
            if ($pid === 0) {
                // The session process: it answers this logon itself.
                fclose($this->listener);
                $process = new SessionProcess($this->dir, $this->idleSeconds, posix_getppid());
                exit($process->run($channel, $request['server'], $request['user'], $request['password']));
            }
            $this->children[$pid] = true;
        } catch (ChannelError $e) {
            Log::line('a console connection broke: ' . $e->getMessage());
        } finally {
            $channel->close();
        }
    }

    private function reap(): void
    {
        while (($pid = pcntl_waitpid(-1, $status, WNOHANG)) > 0) {
            unset($this->children[$pid]);
        }
    }

    private function shutDown(): void
    {
        fclose($this->listener);
        @unlink("$this->dir/" . self::CONTROL);
        @unlink("$this->dir/" . self::TOKEN);
        foreach (array_keys($this->children) as $pid) {
            posix_kill($pid, SIGTERM);
        }
        // Each session process logs off first; that takes a round trip.
        $deadline = microtime(true) + 10;
        while ($this->children && microtime(true) < $deadline) {
            $this->reap();
            usleep(50000);
        }
        foreach (array_keys($this->children) as $pid) {
            Log::line("session process $pid did not stop; killing it");
            posix_kill($pid, SIGKILL);
            pcntl_waitpid($pid, $status);
        }
        Log::line('stopped');
    }

    private static function writePrivate(string $path, string $text): void
    {
        $temporary = $path . '.' . bin2hex(random_bytes(4));
        $old = umask(0077);
        $written = file_put_contents($temporary, $text);
        umask($old);
        if ($written !== strlen($text) || !rename($temporary, $path)) {
            @unlink($temporary);
            throw new \RuntimeException("cannot write $path");
        }
    }
}
