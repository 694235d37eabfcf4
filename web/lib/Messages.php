<?php
// A failure in the administrator's words: what failed and what to do about
// it. The library's call, code and record go in a detail beneath, for
// whoever looks into it; folders of the service's machine are left out of
// everything shown.
declare(strict_types=1);

namespace QzWeb;

final class Messages
{
    /** @return array{0: string, 1: string} what happened, what to do */
    public static function explain(SettFailure $failure): array
    {
        $code = $failure->errorCode !== 0 ? $failure->errorCode : $failure->connectError;
        $said = self::scrub(trim($failure->recordValue('Msg') ?? ''));
                if ($failure->call === 'Sett_Init') {
            return ['The console\'s settings library could not start.', 'The cause is in the console worker\'s log.'];
        }
        if ($failure->call === 'Sett_Connect') {
            return match ($code) {
                Codes::SERVICE_LOGON_FAILED => ['The user name or password is not right.', 'Check both and try again.'],
                Codes::SERVICE_LOGON_BACKOFF => [
                    'The settings service is holding back logons from this console after too many failed attempts.',
                    'Try again in ' . self::seconds($failure->retryAfter() ?? 0) . '. Administrators who are logged on already can go on working.'],
                Codes::BAD_ADDRESS => ['The address of the settings service is not valid.', 'Ask the console\'s operator to correct QZWEB_SERVERS.'],
                Codes::NAME_NOT_RESOLVED => ['The name of the settings service\'s machine cannot be found.',
                    'Check the service address in the console\'s configuration and the name service.'],
                Codes::CONNECT_REFUSED => ["Nothing answers at the address of the settings service.", 'Check that the settings service is running and listens on that address.'],
                Codes::CONNECT_TIMEOUT => ["The settings service did not answer within 20 seconds.", 'Check that it is running and that no firewall stops the connection.'],
                Codes::TLS_TRUST_FILE => ['The certificate file the console is told to trust cannot be read.', 'Check "TlsCAFile" in the console\'s registry file.'],
                Codes::TLS_NO_TRUST => ['The console does not know which certificate of the settings service to trust.',
                    'Put "TlsPinSHA256" (the fingerprint the service prints when it starts) or "TlsCAFile" in the console\'s registry file.'],
                Codes::TLS_NOT_TRUSTED => ['The settings service\'s certificate is not signed by an authority the console trusts.',
                    'Check "TlsCAFile" in the console\'s registry file.'],
                Codes::TLS_PIN_MISMATCH => ['The settings service\'s certificate is not the one the console expects.',
                    'If the service has a new certificate, put its fingerprint in "TlsPinSHA256"; otherwise something else answers at that address.'],
                Codes::TLS_NAME_MISMATCH => ['The settings service\'s certificate is made out for another name.',
                    'Use the name the certificate names in the service address, or give the service a certificate for this name.'],
                Codes::TLS_HANDSHAKE => ['The secure connection to the settings service could not be set up.', 'Check that the address is that of the settings service.'],
                Codes::LOGON_CUT_OFF => ['The settings service closed the connection during the logon.', 'Try again; if it keeps happening, look at the service\'s log.'],
                default => ['The console could not connect to the settings service.', 'Check that the service is running, then try again.'],
            };
        }
        return match ($code) {
            Codes::NOT_LOGGED_ON => ['Your session with the settings service has ended.', 'Log on again.'],
            Codes::CONNECTION_LOST => ['The connection to the settings service was lost.', 'Log on again once the service is back.'],
            Codes::REPLY_TIMEOUT => ["The settings service did not answer in time.", 'Try again; if it keeps happening, look at the service\'s log.'],
            Codes::REPLY_TOO_LARGE, Codes::SERVICE_TOO_LARGE => ['The answer is larger than the service or the library sends at once.',
                'Ask for less at a time (a search, or a smaller part of the tree).'],
            Codes::REQUEST_TOO_LARGE => ['What you sent is larger than the library sends at once.', 'Send less at a time.'],
            Codes::BAD_REPLY, Codes::INCOMPLETE_REPLY => ["The settings service answered with something the library cannot read.",
                'Check that the service is of this version, and look at its log.'],
            Codes::LOCKED => [($failure->lockOwner() ?: 'Another administrator') . ' is editing this object right now.',
                'Try again once they have closed it.'],
            Codes::SERVICE_NOT_FOUND => ['It does not exist (any more).', 'Someone may have deleted it; go back to the list.'],
            Codes::SERVICE_EXISTS => ['An object with this id exists already.', 'Let the service choose the id.'],
            Codes::SERVICE_PATH_REFUSED => ['The service reads and writes such files only in its exports folder.',
                'Give a plain file name such as farm.xml, without folders.'],
            Codes::SERVICE_FILE => ['The service could not read or write the file' . ($said !== '' ? ": $said" : '.'),
                'Check the file name; for an import, that the file is an export of this service.'],
            Codes::SERVICE_STORE => ['The service\'s database failed.', 'Try again; if it keeps failing, look at the service\'s log.'],
            Codes::SERVICE_NOT_PERMITTED => ['Your account may not do this.', 'Ask an administrator with the right to do it.'],
            Codes::SERVICE_NOT_EMPTY => ['The folder still holds published resources.', 'Delete or move them first.'],
            Codes::SERVICE_INVALID_DATA => ['The service refused the settings as not valid' . ($said !== '' ? ": $said" : '.'),
                'Correct them and try again.'],
            Codes::SERVICE_UNKNOWN_COMMAND, Codes::SERVICE_INVALID_REQUEST, Codes::INVALID_ARGUMENT, Codes::BAD_REQUEST,
            Codes::READING_THREAD => ['The request was refused as malformed.',
                'This is a fault of the console; the details below help to find it.'],
            default => ["The settings service refused the request" . ($said !== '' ? ": $said" : '.'), 'The details below say more.'],
        };
    }

    // Absolute paths of either platform, down to their last name.
    public static function scrub(string $text): string
    {
        $text = preg_replace('#(?<![\w.~])/(?:[^\s/:"\'<>]+/)+([^\s/:"\'<>]*)#u', '…/$1', $text) ?? $text;
        return preg_replace('~\b[A-Za-z]:\\\\(?:[^\s\\\\:"\'<>]+\\\\)*([^\s\\\\:"\'<>]*)~u', '…\\\\$1', $text) ?? $text;
    }

    public static function seconds(int $seconds): string
    {
        if ($seconds <= 1) {
            return 'a second';
        }
        if ($seconds < 120) {
            return "$seconds seconds";
        }
        return (int)ceil($seconds / 60) . ' minutes';
    }
}
