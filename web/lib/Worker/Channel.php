<?php
// Frames between the console and its worker over a Unix socket: a 4-byte
// big-endian length, then the bytes. The first frame of a connection is the
// key the other side must know; every later frame is a serialized array,
// read back without objects, so a frame can carry nothing but data.
declare(strict_types=1);

namespace QzWeb\Worker;

final class Channel
{
    public const MAX_FRAME = 64 * 1024 * 1024;
    // A token or key: 64 hex digits.
    public const MAX_KEY = 128;

    /** @param resource $stream */
    public function __construct(private $stream)
    {
        stream_set_blocking($this->stream, true);
    }

    // Connects to a socket file; null when nothing listens there.
    public static function connect(string $path, float $timeout): ?self
    {
        $stream = @stream_socket_client('unix://' . $path, $errno, $error, $timeout);
        return $stream === false ? null : new self($stream);
    }

    public function close(): void
    {
        if (is_resource($this->stream)) {
            fclose($this->stream);
        }
    }

    public function send(string $bytes, float $timeout = 30.0): void
    {
        if (strlen($bytes) > self::MAX_FRAME) {
            throw new ChannelError('a frame over ' . self::MAX_FRAME . ' bytes');
        }
        $this->write(pack('N', strlen($bytes)) . $bytes, microtime(true) + $timeout);
    }

    // The next frame, of at most $max bytes; null when the other side
    // closed before one began.
    public function receive(float $timeout, int $max = self::MAX_FRAME): ?string
    {
        $deadline = microtime(true) + $timeout;
        $head = $this->read(4, $deadline, true);
        if ($head === null) {
            return null;
        }
        $length = unpack('N', $head)[1];
        if ($length > $max) {
            throw new ChannelError("a frame of $length bytes announced");
        }
        return $length === 0 ? '' : $this->read($length, $deadline, false);
    }

    public function sendValue(array $value, float $timeout = 30.0): void
    {
        $this->send(serialize($value), $timeout);
    }

    public function receiveValue(float $timeout): ?array
    {
        $frame = $this->receive($timeout);
        if ($frame === null) {
            return null;
        }
        $value = @unserialize($frame, ['allowed_classes' => false, 'max_depth' => 64]);
        if (!is_array($value)) {
            throw new ChannelError('a frame that is not a serialized array');
        }
        return $value;
    }

    private function write(string $bytes, float $deadline): void
    {
        while ($bytes !== '') {
            if (!$this->wait(false, $deadline)) {
                throw new ChannelError('the other side took no data in time');
            }
            $written = @fwrite($this->stream, $bytes);
            if ($written === false || $written === 0) {
                throw new ChannelError('the connection closed while writing');
            }
            $bytes = substr($bytes, $written);
        }
    }

    private function read(int $length, float $deadline, bool $eofAllowed): ?string
    {
        $data = '';
        while (strlen($data) < $length) {
            if (!$this->wait(true, $deadline)) {
                throw new ChannelError('no answer in time');
            }
            $chunk = @fread($this->stream, $length - strlen($data));
            if ($chunk === false || ($chunk === '' && feof($this->stream))) {
                if ($data === '' && $eofAllowed) {
                    return null;
                }
                throw new ChannelError('the connection closed in the middle of a frame');
            }
            $data .= $chunk;
        }
        return $data;
    }

    private function wait(bool $forReading, float $deadline): bool
    {
        while (true) {
            $left = $deadline - microtime(true);
            if ($left <= 0) {
                return false;
            }
            $read = $forReading ? [$this->stream] : null;
            $write = $forReading ? null : [$this->stream];
            $except = null;
            $seconds = (int)floor($left);
            $ready = @stream_select($read, $write, $except, $seconds, (int)(($left - $seconds) * 1e6));
            if ($ready === false) {
                continue;  // a signal: look at the clock again
            }
            if ($ready > 0) {
                return true;
            }
        }
    }
}
