// The options of the object reads, creates and updates. Each is a small
// struct whose fields start at the usual choice; set the ones that differ
// with the chained setters, so a call reads without bare flags:
//
//   objects.GetObj(table, id, qzsett::GetOptions().Lock().WithAudit(), &obj);
//   objects.UpdateObj(table, id, obj, qzsett::UpdateOptions().KeepLocked(), &audit);
//   objects.GetObj(table, id, {}, &obj);  // all defaults
//
// An operation reads only the fields its declaration names.
#pragma once

#include <cstdint>

#include "qzsett/Records.h"

namespace qzsett {

struct GetOptions {
  bool lock = false;         // lock the object for this session ("Lock" 1)
  bool withAudit = false;    // read its audit too ("ObjExtraInfo" 1)
  bool withoutData = false;  // leave its settings out ("DoNotGetData" 1, published objects)

  GetOptions &Lock(bool on = true) {
    lock = on;
    return *this;
  }
  GetOptions &WithAudit(bool on = true) {
    withAudit = on;
    return *this;
  }
  GetOptions &WithoutData(bool on = true) {
    withoutData = on;
    return *this;
  }
};

struct CreateOptions {
  uint32_t id = kNoId;      // the id wanted; kNoId lets the service choose
  bool keepLocked = false;  // keep the new object locked ("Unlock" 0)

  CreateOptions &Id(uint32_t wanted) {
    id = wanted;
    return *this;
  }
  CreateOptions &KeepLocked(bool on = true) {
    keepLocked = on;
    return *this;
  }
};

struct UpdateOptions {
  bool keepLocked = false;    // keep the object locked after the update ("Unlock" 0)
  uint32_t previousSite = 0;  // the site the object moves from ("PrvSiteID"); 0 for none

  UpdateOptions &KeepLocked(bool on = true) {
    keepLocked = on;
    return *this;
  }
  UpdateOptions &PreviousSite(uint32_t site) {
    previousSite = site;
    return *this;
  }
};

}  // namespace qzsett
