#!/usr/bin/env python3
"""Reports every terminal server whose MaxSessions differs from the default.

    QZSETT_USER=admin QZSETT_PASSWORD=... report_max_sessions.py [SERVER]

SERVER is "host" or "host:port" (default 127.0.0.1). The password comes from
$QZSETT_PASSWORD or a prompt, never from the command line. The service is
trusted through $QZSETT_PIN (the TlsPinSHA256 qzsettd prints), $QZSETT_CAFILE
or the registry file named by $QZ_REGISTRY_FILE, and the library found
through $QZSETT_LIBRARY or the loader's search path.
Exit status: 0 done, 1 a call failed, 2 bad usage, 3 no session.
"""

import getpass
import os
import sys

import qzsett


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    server = argv[1] if len(argv) == 2 else "127.0.0.1"
    user = os.environ.get("QZSETT_USER")
    if not user:
        print("report_max_sessions: set QZSETT_USER", file=sys.stderr)
        return 2
    password = os.environ.get("QZSETT_PASSWORD") or getpass.getpass("Password for %s: " % user)

    default = qzsett.default("terminal-server")["MaxSessions"]
    try:
        session = qzsett.connect(server, user, password)
    except qzsett.Error as e:
        print("report_max_sessions: %s" % e, file=sys.stderr)
        return 3
    try:
        with session:
            ids = session.enum_objs(qzsett.Table.TERMINAL_SERVERS)
            differing = 0
            for ident in ids:
                server_obj = session.get_obj(qzsett.Table.TERMINAL_SERVERS, ident)
                try:
                    # A stored object without the key has the default.
                    value = server_obj.data.get("MaxSessions", default)
                except qzsett.FormatError as e:
                    print('report_max_sessions: %d "%s" skipped: %s' % (ident, server_obj.name, e), file=sys.stderr)
                    continue
                if value != default:
                    differing += 1
                    print('%d "%s": MaxSessions %s (default %s)' % (ident, server_obj.name, value, default))
            print("%d of %d terminal server(s) differ from the default MaxSessions %s"
                  % (differing, len(ids), default))
    except qzsett.Error as e:
        print("report_max_sessions: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
