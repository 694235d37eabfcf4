<?php
// The console's side of the worker: a logon through the worker's control
// socket, then the calls of one web request over one connection to the
// session process.
declare(strict_types=1);

namespace QzWeb\Worker;

use QzWeb\Config;
use QzWeb\SettFailure;

final class Client
{
    // Logons wait for the service's password check; exports and imports
    // for the whole configuration.
    private const LOGON_SECONDS = 60.0;
    private const CALL_SECONDS = 120.0;
    private const TRANSFER_SECONDS = 660.0;

    private ?Channel $channel = null;

    /** @param array{0: int, 1: int}|null $form the object whose form this request shows or saves */
    private function __construct(private string $socket, private string $key, private ?array $form)
    {
    }

    /**
     * Logs on through the worker.
     * @return array{socket: string, key: string}
     * @throws SettFailure the library's refusal
     * @throws WorkerUnavailable no worker, or it is full
     */
    public static function logOn(string $server, string $user, #[\SensitiveParameter] string $password): array
    {
        $dir = Config::workerDir();
        $token = @file_get_contents("$dir/" . Supervisor::TOKEN);
        $channel = $token === false ? null : Channel::connect("$dir/" . Supervisor::CONTROL, 2.0);
        if ($channel === null) {
            throw new WorkerUnavailable('down');
        }
        try {
            $channel->send(trim($token));
            $channel->sendValue(['op' => 'logon', 'server' => $server, 'user' => $user, 'password' => $password]);
            $answer = $channel->receiveValue(self::LOGON_SECONDS) ?? [];
        } catch (ChannelError $e) {
            throw new WorkerUnavailable('broken', $e->getMessage());
        } finally {
            $channel->close();
        }
        if (isset($answer['failure'])) {
            throw SettFailure::fromArray((array)$answer['failure']);
        }
        if (isset($answer['busy'])) {
            throw new WorkerUnavailable('full', (string)$answer['busy']);
        }
        $ok = $answer['ok'] ?? null;
        if (!is_array($ok) || !is_string($ok['socket'] ?? null) || !preg_match('/^s-[0-9a-f]{24}\.sock$/', $ok['socket'])
            || !is_string($ok['key'] ?? null)) {
            throw new WorkerUnavailable('broken', (string)($answer['error'] ?? 'no answer'));
        }
        return ['socket' => $ok['socket'], 'key' => $ok['key']];
    }

    public static function forSession(string $socket, string $key, ?array $form): self
    {
        return new self($socket, $key, $form);
    }

    /**
     * One call of the session process.
     * @throws SettFailure the library's failure
     * @throws SessionGone the session process no longer answers
     */
    public function call(string $op, array $args = []): mixed
    {
        $seconds = in_array($op, ['export', 'import'], true) ? self::TRANSFER_SECONDS : self::CALL_SECONDS;
        try {
            $channel = $this->channel();
            $channel->sendValue(['op' => $op, 'args' => $args, 'form' => $this->form]);
            $answer = $channel->receiveValue($seconds);
        } catch (ChannelError $e) {
            $this->close();
            throw new SessionGone($e->getMessage());
        }
        if ($answer === null) {
            $this->close();
            throw new SessionGone('the session process closed the connection');
        }
        if (array_key_exists('ok', $answer)) {
            return $answer['ok'];
        }
        if (isset($answer['failure'])) {
            throw SettFailure::fromArray((array)$answer['failure']);
        }
        throw new \RuntimeException("the worker refused $op: " . ($answer['error'] ?? 'no reason given'));
    }

    // Ends the session process (and so the library session); quietly when
    // it is gone already.
    public function logOff(): void
    {
        try {
            $channel = $this->channel();
            $channel->sendValue(['op' => 'logoff']);
            $channel->receiveValue(10.0);
        } catch (ChannelError | SessionGone) {
        } finally {
            $this->close();
        }
    }

    public function close(): void
    {
        $this->channel?->close();
        $this->channel = null;
    }

    private function channel(): Channel
    {
        if ($this->channel === null) {
            $channel = Channel::connect(Config::workerDir() . '/' . $this->socket, 2.0);
            if ($channel === null) {
                throw new SessionGone('nothing listens on the session socket');
            }
            $channel->send($this->key);
            $this->channel = $channel;
        }
        return $this->channel;
    }
}
