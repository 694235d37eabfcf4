<?php
// A failed library call: the call's name, the session's error code and its
// error record (XML under "RootXML"; empty when there was no session).
declare(strict_types=1);

namespace QzWeb;

final class SettFailure extends \RuntimeException
{
    public function __construct(
        public readonly string $call,
        public readonly int $errorCode,
        public readonly string $recordXml,
        string $explanation = ''
    ) {
        $head = $errorCode === 0 && $recordXml === '' ? "$call failed" : "$call failed with error code $errorCode";
        parent::__construct($head . ($explanation !== '' ? ": $explanation" : ''));
    }

    public function lockOwner(): ?string
    {
        if ($this->errorCode !== 6) {
            return null;
        }
        $record = PropertyXml::parseOrNull($this->recordXml);
        $owner = $record === null ? null : $record->scalar('LockOwner');
        return $owner ?? '';
    }
}
