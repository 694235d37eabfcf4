/*
 * Answers two questions about a site, each with one SQL query: which kTableSites object stands for
 * it, and whether anything else in the store belongs to it.
 */
#include "store/SiteQueries.h"

namespace qzsettd {

StoreStatus SiteQueries::FindSite(uint32_t siteId, uint32_t &objectId) {
  SqliteStatement st(m_db, "SELECT MIN(id) FROM objects WHERE site = ?1 AND tbl = ?2");
  st.Bind(1, siteId).Bind(2, kTableSites);
  if (!st.Step()) return StoreStatus::kFailed;
  // MIN over no rows still yields one row holding NULL, so an absent site shows up here rather
  // than as a false Step.
  if (st.IsNull(0)) return StoreStatus::kNotFound;
  objectId = st.U32(0);
  return StoreStatus::kOk;
}

bool SiteQueries::InUse(uint32_t siteId, bool &used) {
  SqliteStatement st(m_db,
                     "SELECT EXISTS (SELECT 1 FROM objects WHERE site = ?1 AND tbl <> ?2)"
                     " OR EXISTS (SELECT 1 FROM site_objects WHERE site = ?1)"
                     " OR EXISTS (SELECT 1 FROM gen_values WHERE site = ?1)"
                     " OR EXISTS (SELECT 1 FROM admin_sessions WHERE site = ?1)");
  st.Bind(1, siteId).Bind(2, kTableSites);
  if (!st.Step()) return false;
  used = st.Int(0) != 0;
  return true;
}

}  // namespace qzsettd
