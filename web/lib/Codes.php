<?php
// The codes the console tells apart, by name: generated from
// include/qzsett/Codes.h by qzsett_wire_files
// (cmake --build build --target update_generated); do not edit.
declare(strict_types=1);

namespace QzWeb;

final class Codes
{
    // The library's codes (Sett_GetErrorCode).
    public const NOT_LOGGED_ON = 1;
    public const LOCKED = 6;
    public const CONNECTING = 71;
    public const INVALID_ARGUMENT = 87;
    public const BAD_ADDRESS = 1001;
    public const NAME_NOT_RESOLVED = 1002;
    public const CONNECT_REFUSED = 1003;
    public const CONNECT_TIMEOUT = 1004;
    public const CONNECT_FAILED = 1005;
    public const TLS_TRUST_FILE = 1010;
    public const TLS_NO_TRUST = 1011;
    public const TLS_NOT_TRUSTED = 1012;
    public const TLS_PIN_MISMATCH = 1013;
    public const TLS_NAME_MISMATCH = 1014;
    public const TLS_HANDSHAKE = 1015;
    public const CONNECTION_LOST = 1020;
    public const REPLY_TIMEOUT = 1021;
    public const REPLY_TOO_LARGE = 1022;
    public const REQUEST_TOO_LARGE = 1023;
    public const BAD_REPLY = 1024;
    public const LOGON_CUT_OFF = 1025;
    public const READING_THREAD = 1026;
    public const BAD_REQUEST = 1027;
    public const INCOMPLETE_REPLY = 1028;
    public const DECLINED = 1029;
    public const INTERNAL = 1030;
    public const NO_IMAGE = 1031;

    // The codes qzsettd answers with (another service may answer others).
    public const SERVICE_LOGON_FAILED = 2;
    public const SERVICE_UNKNOWN_COMMAND = 3;
    public const SERVICE_INVALID_REQUEST = 4;
    public const SERVICE_NOT_FOUND = 5;
    public const SERVICE_EXISTS = 7;
    public const SERVICE_PATH_REFUSED = 8;
    public const SERVICE_FILE = 9;
    public const SERVICE_STORE = 10;
    public const SERVICE_NOT_PERMITTED = 11;
    public const SERVICE_NOT_EMPTY = 12;
    public const SERVICE_INVALID_DATA = 13;
    public const SERVICE_TOO_LARGE = 14;
    public const SERVICE_LOGON_BACKOFF = 15;
    public const SERVICE_NO_RIGHT = 16;
    public const SERVICE_STOPPING = 17;

    // What a failed Sett_Connect puts in its error argument.
    public const CONNECT_BAD_TEXT = -1;
    public const CONNECT_NO_CONNECTION = 1;
    public const CONNECT_LOGON_FAILED = 2;
}
