// Sites and their backup publishing agents as stored objects: site N is the
// object of table 9 whose "SiteID" is N (ids are one space for every table,
// so a site cannot be its own id); a backup agent is an object of table 7,
// assigned to the site its "SiteID" names (0: to none).
//
// Not thread-safe: one thread at a time uses a connection (SettStore.h).
#pragma once

#include <cstdint>

#include "store/SettStore.h"

namespace qzsettd {

class SiteQueries {
 public:
  explicit SiteQueries(SqliteDb &db) : m_db(db) {}
  SiteQueries(const SiteQueries &) = delete;
  SiteQueries &operator=(const SiteQueries &) = delete;

  // Sites are asked about rarely (128, 631): they have no index of their
  // own, so object writes carry no extra cost for them.

  // The site's object (the lowest id when several claim the site).
  StoreStatus FindSite(uint32_t siteId, uint32_t &objectId);
  // Something in the store besides the site's own object belongs to the
  // site: an object of any table, an object per site, a single value. (Live
  // sessions are not in the store.)
  bool InUse(uint32_t siteId, bool &used);

 private:
  SqliteDb &m_db;
};

}  // namespace qzsettd
