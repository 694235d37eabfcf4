// The parts of the store that the command catalogue adds to the objects,
// icons, values and locks of SettStore: the change log and counters,
// messages, objects per site, devices and priorities. All of them use the
// connection of their SettStore.
//
// Not thread-safe: one thread at a time uses a connection.
#pragma once

#include "store/ChangeLogStore.h"
#include "store/DeviceStore.h"
#include "store/MessageStore.h"
#include "store/ObjectQueries.h"
#include "store/ServiceRecords.h"
#include "store/SiteObjectStore.h"
#include "store/SiteQueries.h"

namespace qzsettd {

class CatalogueStore {
 public:
  explicit CatalogueStore(SqliteDb &db)
      : changeLog(db),
        messages(db),
        siteObjects(db),
        devices(db),
        objects(db),
        records(db),
        sites(db) {}
  CatalogueStore(const CatalogueStore &) = delete;
  CatalogueStore &operator=(const CatalogueStore &) = delete;

  // After the base schema: adds what a store of an earlier version lacks.
  bool Install() {
    // Columns before the triggers that name them, tables before the
    // change-log triggers on them.
    return devices.Install() && objects.Install() && siteObjects.Install() && messages.Install() &&
           records.Install() && changeLog.Install();
  }

  ChangeLogStore changeLog;
  MessageStore messages;
  SiteObjectStore siteObjects;
  DeviceStore devices;
  ObjectQueries objects;
  ServiceRecords records;
  SiteQueries sites;
};

}  // namespace qzsettd
