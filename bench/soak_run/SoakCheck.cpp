/*
 * Checks the service's state after the load against what the workers recorded. Run reads every
 * object of the object table once into a map by name. It then compares each worker's recorded
 * objects against that map and reads the worker's two batch values. Last, it flags any stored name
 * that no worker recorded. Failed calls mark the result incomplete, mismatches go to violations,
 * and writes whose outcome was unknown are counted as landed or lost.
 */
#include "soak_run/SoakCheck.h"

#include <map>
#include <utility>

namespace qzsoak {
namespace {

class Checker {
 public:
  explicit Checker(ApiSession *session) : m_session(session) {}

  void Run(const std::vector<std::unique_ptr<Worker>> &workers, CheckResult &r) {
    // Everything the service holds in the table, by name.
    std::map<std::string, std::pair<uint32_t, std::string>> stored;
    std::vector<uint32_t> ids;
    // Without the id list no object can be checked, so the whole check stops here.
    if (!EnumIds(ids)) {
      r.incomplete = true;
      r.violations.push_back("the final enumeration failed");
      return;
    }
    for (uint32_t id : ids) {
      std::string name, data;
      if (GetObject(id, name, data) != Found::kYes) {
        r.incomplete = true;
        r.violations.push_back("object " + std::to_string(id) +
                               " is enumerated but cannot be read");
        continue;
      }
      stored[name] = {id, data};
    }
    // Every name any worker recorded, so that leftovers in `stored` can be found afterwards.
    std::map<std::string, bool> known;
    for (const auto &w : workers) {
      for (const ObjectEntry &o : w->Objects()) {
        known[o.name] = true;
        CheckObject(o, stored, r);
      }
      CheckBatches(*w, r);
    }
    for (const auto &[name, record] : stored)
      if (!known.count(name))
        r.violations.push_back("object " + name + " was never written by the soak");
  }

 private:
  enum class Found { kYes, kNo, kError };

  bool EnumIds(std::vector<uint32_t> &ids) {
    char *xml = nullptr;
    if (Sett_EnumObjs(m_session, kObjectTable, &xml) != 1) return false;
    // The text is copied first so that the buffer can be freed at once.
    const std::string text = xml ? xml : "";
    Sett_FreeMem(xml);
    // Each "<ID_" tag is followed by its '>', and strtoul reads the decimal digits after it up to
    // the first non-digit. The search then resumes one past the tag just found.
    for (size_t at = text.find("<ID_"); at != std::string::npos; at = text.find("<ID_", at + 1)) {
      const size_t start = text.find('>', at);
      if (start == std::string::npos) break;
      ids.push_back(uint32_t(std::strtoul(text.c_str() + start + 1, nullptr, 10)));
    }
    return true;
  }

  Found GetObject(uint32_t id, std::string &name, std::string &data) {
    char *n = nullptr, *d = nullptr;
    uint32_t nl = 0, dl = 0;
    if (Sett_GetObj(m_session, kObjectTable, id, 0, 0, &n, &nl, &d, &dl) != 1) {
      int code = 0;
      Sett_GetErrorCode(m_session, &code);
      // Not-found is kept apart from other failures, so that callers can report a missing value
      // instead of an unfinished check.
      return code == qzsett::kErrNotFound ? Found::kNo : Found::kError;
    }
    name = n ? n : "";
    data = d ? d : "";
    Sett_FreeMem(n);
    Sett_FreeMem(d);
    return Found::kYes;
  }

  Found GetValue(const std::string &key, uint32_t &value) {
    if (Sett_GetGenValue(m_session, kValueTable, key.c_str(), &value) == 1) return Found::kYes;
    int code = 0;
    Sett_GetErrorCode(m_session, &code);
    return code == qzsett::kErrNotFound ? Found::kNo : Found::kError;
  }

  void CheckObject(const ObjectEntry &o,
                   const std::map<std::string, std::pair<uint32_t, std::string>> &stored,
                   CheckResult &r) {
    ++r.objectsChecked;
    const auto it = stored.find(o.name);
    // An object must exist only when a version was acknowledged and no delete was sent. After an
    // unacknowledged delete, either outcome is allowed.
    const bool mustExist = o.acked > 0 && !o.deleted && !o.deleteUncertain;
    if (o.acked > 0 || o.deleted) ++r.ackedWritesChecked;
    if (it == stored.end()) {
      if (mustExist && o.id != 0) {
        // Not enumerated: ask for it directly, so that a short enumeration
        // is told apart from a lost object.
        std::string name, data;
        // The direct read needs the recorded id, so objects whose id is 0 are not looked up.
        const Found f = GetObject(o.id, name, data);
        if (f == Found::kYes)
          r.violations.push_back("object " + o.name + " exists but the enumeration left it out");
        else if (f == Found::kError)
          r.incomplete = true;
        else
          r.violations.push_back("acknowledged object " + o.name + " (id " + std::to_string(o.id) +
                                 ", version " + std::to_string(o.acked) + ") is missing");
      } else if (o.deleteUncertain) {
        ++r.uncertainLanded;  // the unacknowledged delete
      } else if (o.acked == 0) {
        ++r.uncertainLost;  // the unacknowledged create
      }
      return;
    }
    if (o.deleted) {
      r.violations.push_back("object " + o.name + " is still there after an acknowledged delete");
      return;
    }
    // It is still there, so the unacknowledged delete did not land.
    if (o.deleteUncertain) ++r.uncertainLost;
    if (o.id != 0 && it->second.first != o.id)
      r.violations.push_back("object " + o.name + " has id " + std::to_string(it->second.first) +
                             " instead of " + std::to_string(o.id));
    // WholeVersion returning 0 is reported as data that is not one whole version.
    const uint32_t version = WholeVersion(o.name, it->second.second);
    if (version == 0) {
      r.violations.push_back("object " + o.name + " holds data that is not one whole version");
    } else if (!o.Allows(version)) {
      r.violations.push_back("object " + o.name + " holds version " + std::to_string(version) +
                             "; acknowledged " + std::to_string(o.acked));
    } else if (version != o.acked) {
      ++r.uncertainLanded;
    } else if (!o.uncertain.empty()) {
      ++r.uncertainLost;
    }
  }

  void CheckBatches(const Worker &w, CheckResult &r) {
    const BatchEntry &b = w.Batches();
    uint32_t a = 0, c = 0;
    // Both keys are read before either result is judged, and a read error on either one leaves the
    // batch unchecked.
    const Found fa = GetValue(w.KeyA(), a), fb = GetValue(w.KeyB(), c);
    if (fa == Found::kError || fb == Found::kError) {
      r.incomplete = true;
      return;
    }
    if (b.acked > 0) ++r.ackedWritesChecked;
    // Both values are written by one batch: both absent, or both present and equal. For example, 5
    // and 4, or one found and one not, means half a batch.
    if (fa != fb || (fa == Found::kYes && a != c)) {
      r.violations.push_back("batch values of session " + std::to_string(w.Index()) +
                             " disagree: half a batch was applied");
      return;
    }
    if (fa == Found::kNo) {
      if (b.acked > 0)
        r.violations.push_back("acknowledged batch " + std::to_string(b.acked) + " of session " +
                               std::to_string(w.Index()) + " is missing");
      return;
    }
    if (!b.Allows(a))
      r.violations.push_back("batch values of session " + std::to_string(w.Index()) + " hold " +
                             std::to_string(a) + "; acknowledged " + std::to_string(b.acked));
    else if (a != b.acked)
      ++r.uncertainLanded;
  }

  ApiSession *m_session;
};

}  // namespace

// Each call builds its own Checker on the caller's session and fills `result`.
void CheckAfterLoad(ApiSession *session, const std::vector<std::unique_ptr<Worker>> &workers,
                    CheckResult &result) {
  Checker(session).Run(workers, result);
}

}  // namespace qzsoak
