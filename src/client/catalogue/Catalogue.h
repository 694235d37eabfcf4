// The command catalogue of the remote-settings protocol, client side: every
// request command the client knows, by the catalogue's own groups. Each group
// is a small class over a SettingsSession& (construct it where you need it;
// it holds nothing but the reference). Command numbers are the
// REMOTESETT_CMD_* constants of net/RemoteSettCommands.h; every request goes
// with flags 3 and is answered by command + 1 within 30 s, unless noted.
//
//   Session and connection                       SessionCommands (SessionCommands.h)
//     37 logon, 64 logoff (2 s), 82 notification classes    SettingsSession
//     634 (no logon), 162 (no logon, no reply), 163 (no reply), 121, 92,
//     300, 302, 618, 620, 624, 77, 94, 132, 246
//     96 file transfer: not built (its exchange on the socket is not defined)
//   Objects and tables                           ObjectTableCommands (ObjectTableCommands.h)
//     3, 5, 7, 9, 11, 13, 15, 19, 24, 35, 58; 56 batches;
//     60, 62 (600 s)                                           SettingsSession
//     3 priority and device forms, 5 device form, 17, 21 (and device form),
//     26, 32, 40, 50, 52, 54, 138, 140, 667, 113 and 144 (paged), 115, 117
//   Objects kept per site (table 43)             SiteObjectCommands (SiteObjectCommands.h)
//     146, 148, 150, 152, 154, 156, 158, 160
//   Published objects                            PubObjectCommands (PubObjectCommands.h)
//     42, 46, 48                                               SettingsSession
//     44, 109, 111, 124, 134, 142
//   Icons, administrators, devices               DeviceCommands (DeviceCommands.h)
//     67, 69, 71, 73, 75 icons; 84, 86, 88, 90 administrators  SettingsSession
//     80, 136
//   Sites and backups, files                     SiteCommands (SiteCommands.h)
//     102, 104, 126, 128, 130, 631, 98, 100
//   VDI (the caller's set plus one value)        VdiCommands (VdiCommands.h)
//     400, 402, 405, 408, 410, 412, 414, 416, 418, 420, 422, 424, 426
//   VDI guests and templates                     VdiGuestCommands (VdiGuestCommands.h)
//     500, 502, 504 (two forms), 506, 508, 510, 512, 514, 518, 520, 522, 524,
//     627 (and the hand-out of persistent users), 629, 642
//
// Failures: false, with the session's error code and record saying why (1
// when not logged on, nothing sent); nothing is read from a failed reply and
// outputs keep their values; a value missing from a good reply leaves its
// output as it was.
#pragma once

#include "client/catalogue/CatalogueCodes.h"
#include "client/catalogue/DeviceCommands.h"
#include "client/catalogue/LogEntries.h"
#include "client/catalogue/ObjectTableCommands.h"
#include "client/catalogue/PubObjectCommands.h"
#include "client/catalogue/SessionCommands.h"
#include "client/catalogue/SiteCommands.h"
#include "client/catalogue/SiteObjectCommands.h"
#include "client/catalogue/VdiCommands.h"
#include "client/catalogue/VdiGuestCommands.h"
