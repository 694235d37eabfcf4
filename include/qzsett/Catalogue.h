// The command catalogue of the remote-settings protocol for C++ front ends:
// one class per group, each made from a Session& and holding nothing else.
// These classes build the requests themselves; there is no other copy.
//
//   ConnectionCommands       server version, notifications, agent commands,
//                            messages, accounts, user properties, ...
//   ObjectCommands           objects by table, device forms, counters, audit,
//                            batches, export/import, change and message logs,
//                            administrator sessions
//   SiteObjectCommands       objects kept per site (table 43)
//   PubObjectCommands        published objects: create, get, enumerate,
//                            update, publish locks, move and place
//   IconAdminDeviceCommands  icons, administrator accounts, devices
//   SiteCommands             sites and backups, files
//   VdiCommands              VDI requests built on the caller's set
//   VdiGuestCommands         VDI guests and templates, persistent users
//
// Every operation names its command number where it is declared. Not
// offered: command 96 (file transfer), whose exchange is not defined.
//
// Common rules:
// - Arguments come in one order: inputs, then options (qzsett/Options.h),
//   then outputs. Inputs (sets and records too) are taken by value or by
//   const reference and never changed. Outputs are pointers; each may be
//   null, and that output is then not written.
// - An operation returns a Status that describes this call; its outputs
//   are written only when it succeeds. A value the service leaves out of a
//   good reply leaves its output (or that field of an output record) as it
//   was, unless the operation says otherwise.
// - A list output is replaced on success by the list the reply holds, empty
//   when it holds none: nothing is ever appended to the caller's list.
// - Everything but the server version and the agent command needs a
//   logged-on session (kErrNotLoggedOn, nothing sent). The service gives
//   30 s for each reply (export and import: 10 minutes).
#pragma once

#include "qzsett/ConnectionCommands.h"
#include "qzsett/IconAdminDeviceCommands.h"
#include "qzsett/ObjectCommands.h"
#include "qzsett/PubObjectCommands.h"
#include "qzsett/SiteCommands.h"
#include "qzsett/SiteObjectCommands.h"
#include "qzsett/VdiCommands.h"
#include "qzsett/VdiGuestCommands.h"
