// Commands that the catalogue names only by what they carry: the signal 77
// and its count (246), the settings counter (132), the service's text (94),
// and the sets of 618, 620 and 624, kept as single values.
#include "QzVersion.h"
#include "commands/CommandCall.h"
#include "core/CSException.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/RemoteSettCommands.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

// The request set becomes a single value of the table numbered like the
// command, readable with 58: key "Set" (618, 624), or "Sess" + the session
// id it names for 620 (that id taken out of the set). A later one replaces it.
void CommandProcessor::Call::KeepSet() {
  ValueRecord value;
  value.table = m_command;
  value.type = ValueType::kSetXml;
  value.key = "Set";
  if (m_command == qz::REMOTESETT_CMD_SESSSET620) {
    uint32_t sessId = 0;
    if (!U32("SessID", sessId)) return;
    value.key = NumberedName("Sess", sessId);
    m_request->Remove("SessID");
  }
  if (!MayChange(0)) return;
  try {
    value.text = PropertySets::PropertySetToXmlUtf8(m_request, PropertySets::kRootXml);
  } catch (const CSException &) {
    return Fail(kErrInvalidRequest, "The set cannot be kept: it holds a name XML cannot carry.");
  }
  if (!m_store.PutValue(value)) return FailStore();
  AnnounceOnce(ObjectChange{kActionUpdated, 0, value.table, 0});
}

void CommandProcessor::Call::Signal77() {
  if (!m_store.Catalogue().records.CountSignal(qz::REMOTESETT_CMD_SIGNAL77, NowSeconds()))
    FailStore();
}

// How often 77 came, and when last (0 and 0 before the first).
void CommandProcessor::Call::GetCount246() {
  uint32_t count = 0, time = 0;
  if (!m_store.Catalogue().records.Signal(qz::REMOTESETT_CMD_SIGNAL77, count, time))
    return FailStore();
  Reply().SetUInt32("Cnt", count);
  Reply().SetUInt32("Time", time);
}

// The settings counter: changes recorded so far, and when the newest entry
// still in the change log was written.
void CommandProcessor::Call::GetCount132() {
  uint32_t count = 0, time = 0;
  if (!m_store.Catalogue().changeLog.Totals(count, time)) return FailStore();
  Reply().SetUInt32("Cnt", count);
  Reply().SetUInt32("Time", time);
}

void CommandProcessor::Call::GetText94() {
  Reply().SetWString("Data", Wide("qzsettd " + std::to_string(qz::kVersionMajor) + "." +
                                  std::to_string(qz::kVersionMinor) + "." +
                                  std::to_string(qz::kVersionBuild) + " on " + HostName()));
}

}  // namespace qzsettd
