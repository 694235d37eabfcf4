<?php
// A failed library call: the call's name, the error code and the error
// record (XML under "RootXML"; empty when the call keeps none). A failed
// Sett_Connect also carries its connect error (Codes::CONNECT_*).
declare(strict_types=1);

namespace QzWeb;

final class SettFailure extends \RuntimeException
{
    public function __construct(
        public readonly string $call,
        public readonly int $errorCode,
        public readonly string $recordXml,
        public readonly string $explanation = '',
        public readonly int $connectError = 0
    ) {
        $head = $errorCode === 0 && $recordXml === '' ? "$call failed" : "$call failed with error code $errorCode";
        parent::__construct($head . ($explanation !== '' ? ": $explanation" : ''));
    }

    public function record(): ?PSet
    {
        return $this->recordXml === '' ? null : PropertyXml::parseOrNull($this->recordXml);
    }

    // A value of the error record ("Msg", "LockOwner", "RetryAfter"), looked
    // for at the top and in the sets inside it.
    public function recordValue(string $key): ?string
    {
        $record = $this->record();
        return $record === null ? null : self::find($record, $key, 0);
    }

    private static function find(PSet $set, string $key, int $depth): ?string
    {
        $value = $set->scalar($key);
        if ($value !== null || $depth > 4) {
            return $value;
        }
        foreach ($set->entries as [, $node]) {
            if ($node instanceof PSet && ($found = self::find($node, $key, $depth + 1)) !== null) {
                return $found;
            }
        }
        return null;
    }

    public function lockOwner(): ?string
    {
        if ($this->errorCode !== Codes::LOCKED) {
            return null;
        }
        return $this->recordValue('LockOwner') ?? '';
    }

    // Seconds the service asks to wait before the next logon, or null.
    public function retryAfter(): ?int
    {
        if ($this->errorCode !== Codes::SERVICE_LOGON_BACKOFF) {
            return null;
        }
        $seconds = $this->recordValue('RetryAfter');
        return $seconds !== null && ctype_digit($seconds) ? (int)$seconds : 0;
    }

    // What crosses the worker's channel, and back.
    public function toArray(): array
    {
        return ['call' => $this->call, 'code' => $this->errorCode, 'record' => $this->recordXml,
                'connect' => $this->connectError, 'explanation' => $this->explanation];
    }

    public static function fromArray(array $a): self
    {
        return new self((string)($a['call'] ?? '?'), (int)($a['code'] ?? 0), (string)($a['record'] ?? ''), (string)($a['explanation'] ?? ''),
            (int)($a['connect'] ?? 0));
    }
}
