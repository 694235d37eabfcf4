// Every catalogue row against a recording peer, from one table: the command
// and its flags, the request's keys, types and values, what is read back from
// a full reply, that a bare good reply and a failed reply leave the outputs
// alone, the logon rule, and that no row gives up before its 30 s.
//
// The peer answers command N with N + 1, so a row that waited for another
// reply command would fail its full-reply check.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/catalogue/Catalogue.h"
#include "client/CataloguePeer.h"

using namespace qz::client;
using namespace qz::client::catalogue;
using cattest::CataloguePeer;
using cattest::CPropertySet;
using cattest::CPropertySetPtr;
using cattest::Result;

namespace {

// A distinctive fill value: any number output that still holds it after a call was not written.
constexpr uint32_t kS = 0xA5A5A5A5;  // what an untouched number output holds
const std::u16string kT = u"~";       // what an untouched text output holds

// ---- request lines ----------------------------------------------------------

std::string U(const char *key, uint32_t value) { return std::string(key) + ":u=" + std::to_string(value); }
// U and W build request lines in the "Key:type=value" form that cattest::Lines produces, "u" for
// 32-bit numbers and "w" for wide text. For example, U("Table", 5) gives "Table:u=5".
std::string W(const char *key, const char *value) { return std::string(key) + ":w=" + value; }

// Takes its first list by value and appends the second. This lets the request and read lists be
// assembled from the shared pieces below.
template <class T>
std::vector<T> Join(std::vector<T> a, const std::vector<T> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The input object of every row that sends one.
CSettObj InputObject() {
  // The values match kObject and kObjectWithAudit. Out::obj starts as this object, so a changed
  // object field shows up as a difference from it.
  CSettObj o;
  o.Name = u"n";
  o.Data = u"d";
  o.SiteID = 2;
  o.Flags = 4;
  o.audit.AdminCreate = u"ac";
  o.audit.AdminLastMod = u"am";
  o.audit.TimeCreate = 10;
  o.audit.TimeLastMod = 11;
  return o;
}
// Lists the request lines of the four plain object fields. kObjectWithAudit adds the four audit
// fields for rows that send them.
const std::vector<std::string> kObject = {U("SiteID", 2), W("Name", "n"), W("Data", "d"), U("Flags", 4)};
const std::vector<std::string> kObjectWithAudit =
    Join(kObject, {W("AdminCreate", "ac"), W("AdminLastMod", "am"), U("TimeCreate", 10), U("TimeLastMod", 11)});

// ---- reply values -------------------------------------------------------------

struct Val {
  // Each constructor picks one alternative of the variant. A char16_t pointer is stored as a
  // std::u16string.
  Val(const char *k, uint32_t v) : key(k), value(v) {}
  Val(const char *k, const char16_t *v) : key(k), value(std::u16string(v)) {}
  Val(const char *k, CPropertySetPtr v) : key(k), value(std::move(v)) {}
  const char *key;
  std::variant<uint32_t, std::u16string, CPropertySetPtr> value;
};
using Vals = std::vector<Val>;

// Writes each value with the setter for its type. Nested sets are cloned, so one Vals can fill
// many replies without two of them sharing a tree.
void Fill(const CPropertySetPtr &set, const Vals &vals) {
  for (const Val &v : vals) {
    if (auto *n = std::get_if<uint32_t>(&v.value)) set->SetUInt32(v.key, *n);
    if (auto *t = std::get_if<std::u16string>(&v.value)) set->SetWString(v.key, *t);
    if (auto *s = std::get_if<CPropertySetPtr>(&v.value)) set->SetPropertySet(v.key, cattest::Clone(*s));
  }
}

// Creates a new set and fills it. Nested Vals become nested sets, as in the change-log entries.
CPropertySetPtr SetOf(const Vals &vals) {
  CPropertySetPtr set = CPropertySet::Create();
  Fill(set, vals);
  return set;
}

// ---- outputs ------------------------------------------------------------------

struct Out {
  // Every output starts at a marker: numbers at kS, locked at -7, texts at kT, each list with one
  // dummy item, and obj as InputObject(). A row that writes nothing therefore shows no change, and
  // a list that is cleared shows as "ids=".
  uint32_t u[3] = {kS, kS, kS};
  int32_t locked = -7;
  std::u16string t[2] = {kT, kT};
  CPropertySetPtr set;
  IdList ids{999};
  std::vector<uint32_t> counters{999};
  std::vector<std::u16string> texts{kT};
  CSettObj obj = InputObject();
  CSettAudit audit{kS, kS, kT, kT};
  ChangeLog changes;
  MessageLog messages;
  AdminSessions sessions;
  ChangeLogEntry change;
  ServerVersion version{kS, kS, kS, kS};
  VdiGuestInfo guest{{}, kS, kS, kS, kS, kT};
  // The caller's set is an input and is not among the slots. Its "Caller:u=1" shows up only in the
  // request lines of the rows that send it.
  CPropertySetPtr caller = SetOf({{"Caller", 1u}});  // the caller's set, an input

  // Renders each output as "slot" → text, so two Outs can be compared slot by slot.
  std::map<std::string, std::string> Slots() const;
};

// Converts to UTF-8 so wide outputs can be put into the slot strings.
std::string Text(const std::u16string &t) { return qz::Utf16ToUtf8(t); }

// Renders a set as its Lines joined with ";", or "null" for an empty handle. For example, a set
// holding P = 1 gives "P:u=1".
std::string Describe(const CPropertySetPtr &set) {
  if (!set) return "null";
  std::string out;
  for (const std::string &line : cattest::Lines(set)) out += (out.empty() ? "" : ";") + line;
  return out;
}

template <class T>
std::string List(const std::vector<T> &items, std::string (*one)(const T &), const char *sep) {
  // Joins the rendered items with the separator. An empty list gives "", so an emptied ID list
  // reads "ids=".
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + one(items[i]);
  return out;
}
std::string Num(const uint32_t &n) { return std::to_string(n); }
std::string Txt(const std::u16string &t) { return Text(t); }
// Writes every field separated by "/". An entry whose reply held only ID "6" and Time "7" as text
// renders as "6/0/0/0//0/0/7///": numbers parsed from text, and the rest zero or empty.
std::string Change(const ChangeLogEntry &e) {
  return Num(e.ID) + "/" + Num(e.SiteID) + "/" + Num(e.Action) + "/" + Num(e.SessionID) + "/" + Text(e.User) +
         "/" + Num(e.TableID) + "/" + Num(e.Key) + "/" + Num(e.Time) + "/" + Text(e.Name) + "/" +
         Text(e.Data) + "/" + Text(e.NextData);
}
std::string Message(const MessageEntry &e) {
  return Num(e.ID) + "/" + Text(e.FromUser) + "/" + Text(e.ToUser) + "/" + Text(e.Data) + "/" + Num(e.Time);
}
// Time goes through std::to_string rather than Num, which takes a uint32_t, because it can exceed
// 32 bits, as the 1700000000123 row shows.
std::string AdminSession(const AdminSessionEntry &e) {
  return Num(e.ID) + "/" + Num(e.UserID) + "/" + Num(e.SiteID) + "/" + std::to_string(e.Time) + "/" + Num(e.IP) +
         "/" + Num(e.State) + "/" + Text(e.ComputerName) + "/" + Num(e.BackupID);
}

// Lists every output a row can write, as "slot" → text. Changed compares this map against a fresh
// Out.
std::map<std::string, std::string> Out::Slots() const {
  std::map<std::string, std::string> s;
  for (int i = 0; i < 3; ++i) s["u" + std::to_string(i)] = Num(u[i]);
  s["locked"] = std::to_string(locked);
  for (int i = 0; i < 2; ++i) s["t" + std::to_string(i)] = Text(t[i]);
  s["set"] = Describe(set);
  s["ids"] = List(ids, Num, ",");
  s["counters"] = List(counters, Num, ",");
  s["texts"] = List(texts, Txt, "|");
  s["obj.SiteID"] = Num(obj.SiteID);
  s["obj.Flags"] = Num(obj.Flags);
  s["obj.Name"] = Text(obj.Name);
  s["obj.Data"] = Text(obj.Data);
  s["obj.AdminCreate"] = Text(obj.audit.AdminCreate);
  s["obj.AdminLastMod"] = Text(obj.audit.AdminLastMod);
  s["obj.TimeCreate"] = Num(obj.audit.TimeCreate);
  s["obj.TimeLastMod"] = Num(obj.audit.TimeLastMod);
  s["audit.AdminCreate"] = Text(audit.AdminCreate);
  s["audit.AdminLastMod"] = Text(audit.AdminLastMod);
  s["audit.TimeCreate"] = Num(audit.TimeCreate);
  s["audit.TimeLastMod"] = Num(audit.TimeLastMod);
  s["changes"] = List(changes, Change, ";");
  s["messages"] = List(messages, Message, ";");
  s["sessions"] = List(sessions, AdminSession, ";");
  s["change"] = Change(change);
  s["version.Maj"] = Num(version.Maj);
  s["version.Min"] = Num(version.Min);
  s["version.Bld"] = Num(version.Bld);
  s["version.FreshInstall"] = Num(version.FreshInstall);
  s["guest.GstInfo"] = Describe(guest.GstInfo);
  s["guest.Result"] = Num(guest.Result);
  s["guest.LastError"] = Num(guest.LastError);
  s["guest.GstAgntIP"] = Num(guest.GstAgntIP);
  s["guest.PrstID"] = Num(guest.PrstID);
  s["guest.GstFQDN"] = Text(guest.GstFQDN);
  return s;
}

// "slot=value" for every output that is no longer what a fresh Out holds.
std::vector<std::string> Changed(const Out &o) {
  // Builds a fresh Out to compare against and keeps only the slots that differ. For example,
  // reading Maj 15 yields "version.Maj=15".
  const auto before = Out().Slots();
  std::vector<std::string> out;
  for (const auto &[slot, value] : o.Slots())
    if (before.at(slot) != value) out.push_back(slot + "=" + value);
  return out;
}

// Sorted comparison in which an expected "x=*" stands for any value of x.
void ExpectLines(std::vector<std::string> expected, std::vector<std::string> actual, const char *what) {
  // Sorting makes line order irrelevant. A wildcard is tried only when the sizes match, position
  // by position after sorting: "UniqueID:u=*" accepts "UniqueID:u=42" by comparing everything
  // before the "*", then copies the expected text over so the equality passes.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  if (expected.size() == actual.size()) {
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string &e = expected[i];
      if (e.size() > 1 && e.compare(e.size() - 2, 2, "=*") == 0 &&
          actual[i].compare(0, e.size() - 1, e, 0, e.size() - 1) == 0)
        actual[i] = e;
    }
  }
  EXPECT_EQ(expected, actual) << what;
}

// ---- the table ------------------------------------------------------------------

struct Ops {
  // Binds every command group to the same session, so a row's call and the checks on s.ErrorCode()
  // refer to one session.
  explicit Ops(SettingsSession &s)
      : conn(s), objects(s), siteObjs(s), pub(s), devices(s), sites(s), vdi(s), guests(s) {}
  SessionCommands conn;
  ObjectTableCommands objects;
  SiteObjectCommands siteObjs;
  PubObjectCommands pub;
  DeviceCommands devices;
  SiteCommands sites;
  VdiCommands vdi;
  VdiGuestCommands guests;
};

// Names for the Row's needsLogon flag, which makes the table entries easier to read.
constexpr bool kLogon = true;
constexpr bool kNoLogon = false;

struct Row {
  const char *name;
  uint16_t command;
  bool needsLogon;
  std::vector<std::string> request;  // every value sent, "Key:type=value"
  Vals reply;                        // the values the row reads, besides "Result"
  // Called with the shared Ops and a fresh Out; it returns what the catalogue call returned.
  std::function<bool(Ops &, Out &)> run;
  // The slots changed by a full reply, as "slot=value", where "x=*" accepts any value of x.
  std::vector<std::string> read;           // outputs after the full reply
  // An empty list means the bare good reply must change no output at all.
  std::vector<std::string> afterBare = {};  // after a good reply without the values
  // An empty list means the failed reply, even though it holds every value, must change no output.
  std::vector<std::string> afterFailure = {};
  // false marks rows that send without waiting. Those rows are checked with the full reply only,
  // and nothing may be left pending on the channel.
  bool awaitsReply = true;
  // true marks the guest-OS list, whose bare good reply lacks "ErrCode" and so fails.
  bool bareReplyFails = false;
};

// As the request lines show, this guest's fields go out as SiteID 1, HstID 2 and GstID "g-1".
const GuestRef kGuest{1, 2, u"g-1"};

// A change-log entry with every field filled in. kChange5 is its rendering by Change for ID 5.
CPropertySetPtr ChangeEntry(uint32_t id) {
  return SetOf({{"ID", id}, {"SiteID", 1u}, {"Action", 2u}, {"SessionID", 3u}, {"User", u"ann"},
                {"TableID", 17u}, {"Key", 4u}, {"Time", 100u}, {"Name", u"app"}, {"Data", u"old"},
                {"NextData", u"new"}});
}
const char *kChange5 = "5/1/2/3/ann/17/4/100/app/old/new";

// After a create, the reply's "svc" and 50 are read into both the creation fields and the
// last-modified fields.
const std::vector<std::string> kCreated = {"obj.AdminCreate=svc", "obj.AdminLastMod=svc", "obj.TimeCreate=50",
                                           "obj.TimeLastMod=50"};
// After a create the last change is the creation, also when the reply names neither.
const std::vector<std::string> kCreatedIsLastModified = {"obj.AdminLastMod=ac", "obj.TimeLastMod=10"};
// After a modify, only the last-modified pair takes the reply's "svc" and 60.
const std::vector<std::string> kModified = {"obj.AdminLastMod=svc", "obj.TimeLastMod=60"};
// Replies that hold only the creating or the modifying administrator and time. The row
// expectations above show how they are read.
const Vals kCreateReply = {{"AdminCreate", u"svc"}, {"TimeCreate", 50u}};
const Vals kModifyReply = {{"AdminLastMod", u"svc"}, {"TimeLastMod", 60u}};

std::vector<Row> Rows() {
  // Request notes: creating with priority sends u0 as "NewObjID" while it still holds kS;
  // GetChangeLog sends kS as "LastID" and reads back 6 from the second entry's text "ID".
  // UpdateSiteObj sends "Unlock" only when unlock is 0. ResolveAccount sends "SID" only when its
  // flag is true. SendRemoteAgentCmd nests "Data/Arg" under "Data" and sends a "UniqueID" of any
  // value.
  std::vector<Row> rows = {
      // ---- session and connection ----
      {"GetServerVersion", 634, kNoLogon, {}, {{"Maj", 15u}, {"Min", 2u}, {"Bld", 77u}, {"FreshInstall", 1u}},
       [](Ops &op, Out &o) { return op.conn.GetServerVersion(o.version); },
       {"version.Maj=15", "version.Min=2", "version.Bld=77", "version.FreshInstall=1"}},
      {"SendRemoteAgentCmd", 162, kNoLogon,
       {U("SiteID", 1), U("ID", 2), U("Cmd", 3), "Data:set", U("Data/Arg", 5), "UniqueID:u=*"}, {},
       [](Ops &op, Out &o) { return op.conn.SendRemoteAgentCmd(1, 2, 3, SetOf({{"Arg", 5u}}), o.u[0]); },
       {"u0=*"}, {}, {}, false},
      {"SendRemoteAgentCmdReply", 163, kLogon, {U("Caller", 1)}, {},
       [](Ops &op, Out &o) { return op.conn.SendRemoteAgentCmdReply(o.caller); }, {}, {}, {}, false},
      {"SendMsg", 121, kLogon, {W("Message", "hi"), W("UserID", "4,5,"), W("Users", "ann,bob,"), W("User", "me")},
       {},
       [](Ops &op, Out &) { return op.conn.SendMsg(u"hi", {4, 5}, {u"ann", u"bob"}, u"me"); }, {}},
      {"ResolveAccount", 92, kLogon, {W("User", "~"), W("SID", "~")}, {{"SID", u"S-1-5"}, {"User", u"DOM\\x"}},
       [](Ops &op, Out &o) { return op.conn.ResolveAccount(o.t[0], o.t[1], true); }, {"t0=DOM\\x", "t1=S-1-5"}},
      {"ResolveAccount without SID", 92, kLogon, {W("User", "~")}, {{"SID", u"S-1-5"}},
       [](Ops &op, Out &o) { return op.conn.ResolveAccount(o.t[0], o.t[1], false); }, {"t1=S-1-5"}},
      {"GetUserProp", 300, kLogon, {W("User", "u"), U("Prop", 3)}, {{"Data", u"v"}, {"Ret", 0u}},
       [](Ops &op, Out &o) { return op.conn.GetUserProp(u"u", 3, o.t[0], o.u[0]); }, {"t0=v", "u0=0"}},
      {"SetUserProp", 302, kLogon, {W("User", "u"), U("Prop", 3), W("Data", "v")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.conn.SetUserProp(u"u", 3, u"v", o.u[0]); }, {"u0=1"}},
      {"PassSet618", 618, kLogon, {U("Caller", 1)}, {},
       [](Ops &op, Out &o) { return op.conn.PassSet618(o.caller); }, {}},
      {"SessSet620", 620, kLogon, {U("Caller", 1), U("SessID", 8)}, {},
       [](Ops &op, Out &o) { return op.conn.SessSet620(o.caller, 8); }, {}},
      {"PassSet624", 624, kLogon, {U("Caller", 1)}, {},
       [](Ops &op, Out &o) { return op.conn.PassSet624(o.caller); }, {}},
      {"Signal77", 77, kLogon, {}, {}, [](Ops &op, Out &) { return op.conn.Signal77(); }, {}},
      {"GetText94", 94, kLogon, {}, {{"Data", u"txt"}},
       [](Ops &op, Out &o) { return op.conn.GetText94(o.t[0]); }, {"t0=txt"}},
      {"GetCount132", 132, kLogon, {}, {{"Cnt", 3u}, {"Time", 9u}},
       [](Ops &op, Out &o) { return op.conn.GetCount132(o.u[0], o.u[1]); }, {"u0=3", "u1=9"}},
      {"GetCount246", 246, kLogon, {}, {{"Cnt", 3u}, {"Time", 9u}},
       [](Ops &op, Out &o) { return op.conn.GetCount246(o.u[0], o.u[1]); }, {"u0=3", "u1=9"}},

      // ---- objects and tables ----
      {"CreateObj, priority form", 3, kLogon, Join({U("Table", 5), U("Unlock", 1), U("NewObjID", kS)}, kObject),
       Join(kCreateReply, Vals{{"NewObjID", 41u}, {"Priority", 3u}}),
       [](Ops &op, Out &o) { return op.objects.CreateObjWithPriority(5, 1, o.u[0], o.obj, o.u[1]); },
       Join(kCreated, {"u0=41", "u1=3"}), kCreatedIsLastModified},
      {"CreateObj, device form", 3, kLogon,
       {U("Table", 21), W("HWID", "hw"), U("Config", 2), W("Name", "n"), U("SiteID", 2), W("Data", "d"),
        U("NewObjID", kS)},
       Join(kCreateReply, Vals{{"NewObjID", 42u}}),
       [](Ops &op, Out &o) { return op.objects.CreateDevice(u"hw", 2, o.u[0], o.obj); }, Join(kCreated, {"u0=42"}),
       kCreatedIsLastModified},
      {"UpdateObj, device form", 5, kLogon,
       Join({U("ID", 9), U("Table", 21), W("HWID", "hw"), U("Config", 2)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.objects.UpdateDevice(9, u"hw", 2, o.obj); }, kModified},
      {"EnumObjsWithCounters", 17, kLogon, {U("Table", 5), U("SiteID", 1), U("IncludeData", 1)},
       {{"ID", SetOf({{"item_0", 7u}, {"item_1", 8u}})}, {"Counter", SetOf({{"item_0", 1u}, {"item_1", 2u}})}},
       [](Ops &op, Out &o) { return op.objects.EnumObjsWithCounters(5, 1, 1, o.ids, o.counters); },
       {"ids=7,8", "counters=1,2"}, {"ids=", "counters="}},
      {"FindObj", 21, kLogon, {U("Table", 5), W("Name", "n")}, {{"ID", 7u}},
       [](Ops &op, Out &o) { return op.objects.FindObj(5, u"n", o.u[0]); }, {"u0=7"}},
      {"FindObj, device form", 21, kLogon, {U("Table", 21), W("HWID", "hw"), U("Config", 2)}, {{"ID", 7u}},
       [](Ops &op, Out &o) { return op.objects.FindDevice(u"hw", 2, o.u[0]); }, {"u0=7"}},
      {"GetObjByName", 26, kLogon, {W("Name", "n"), U("SiteID", 1), U("Table", 5), U("Lock", 0)},
       {{"ID", 7u}, {"Data", u"x"}, {"Flags", 3u}},
       [](Ops &op, Out &o) { return op.objects.GetObjByName(u"n", 1, 5, 0, o.u[0], o.t[0], o.u[1]); },
       {"u0=7", "t0=x", "u1=3"}},
      {"SetObjFlags", 32, kLogon, {U("ID", 7), U("Flags", 3)}, {},
       [](Ops &op, Out &) { return op.objects.SetObjFlags(7, 3); }, {}},
      {"ObjCmd40", 40, kLogon, {U("ID", 7)}, {}, [](Ops &op, Out &) { return op.objects.ObjCmd40(7); }, {}},
      {"TableCmd50", 50, kLogon, {U("Table", 5)}, {}, [](Ops &op, Out &) { return op.objects.TableCmd50(5); }, {}},
      {"TableCmd52", 52, kLogon, {U("Table", 5)}, {}, [](Ops &op, Out &) { return op.objects.TableCmd52(5); }, {}},
      {"GetTableCounter", 54, kLogon, {U("Table", 5)}, {{"Counter", 12u}},
       [](Ops &op, Out &o) { return op.objects.GetTableCounter(5, o.u[0]); }, {"u0=12"}},
      {"GetObjAudit", 138, kLogon, {U("ID", 7)},
       {{"AdminCreate", u"a"}, {"AdminLastMod", u"b"}, {"TimeCreate", 1u}, {"TimeLastMod", 2u}},
       [](Ops &op, Out &o) { return op.objects.GetObjAudit(7, o.audit); },
       {"audit.AdminCreate=a", "audit.AdminLastMod=b", "audit.TimeCreate=1", "audit.TimeLastMod=2"}},
      {"TableCmd140", 140, kLogon, {U("Table", 5)}, {}, [](Ops &op, Out &) { return op.objects.TableCmd140(5); },
       {}},
      {"ChangePriority", 667, kLogon, {U("Table", 5), U("SiteID", 1), U("ID", 7), U("IncPriorty", 1), U("AffctdID", 8)},
       {{"Ret", 1u}}, [](Ops &op, Out &o) { return op.objects.ChangePriority(5, 1, 7, 1, 8, o.u[0]); }, {"u0=1"}},
      {"GetChangeLog", 113, kLogon, {U("LastID", kS), U("NoOfEntries", 10)},
       {{"NoOfEntries", 2u},
        {"Entries", SetOf({{"Entry0001", ChangeEntry(5)}, {"Entry0002", SetOf({{"ID", u"6"}, {"Time", u"7"}})}})}},
       [](Ops &op, Out &o) { return op.objects.GetChangeLog(o.u[0], 10, o.u[1], o.changes); },
       {"u0=6", "u1=2", std::string("changes=") + kChange5 + ";6/0/0/0//0/0/7///"}},
      {"GetChangeLogEntry", 115, kLogon, {U("ID", 5)}, {{"Data", ChangeEntry(5)}},
       [](Ops &op, Out &o) { return op.objects.GetChangeLogEntry(5, o.change); },
       {std::string("change=") + kChange5}},
      {"GetMessageLog", 144, kLogon, {U("LastID", kS), U("NoOfEntries", 10)},
       {{"NoOfEntries", 1u},
        {"Entries", SetOf({{"Msg1", SetOf({{"ID", 3u}, {"FromUser", u"ann"}, {"ToUser", u"bob"},
                                           {"Data", u"hi"}, {"Time", 9u}})}})}},
       [](Ops &op, Out &o) { return op.objects.GetMessageLog(o.u[0], 10, o.u[1], o.messages); },
       {"u0=3", "u1=1", "messages=3/ann/bob/hi/9"}},
      {"GetAdminSessions", 117, kLogon, {U("SiteID", 1)},
       {{"AdminEntries",
         SetOf({{"A1", SetOf({{"ID", 4u}, {"UserID", 7u}, {"SiteID", 1u}, {"Time", u"1700000000123"}, {"IP", 16777343u},
                              {"State", 1u}, {"ComputerName", u"pc"}, {"BackupID", 0u}})}})}},
       [](Ops &op, Out &o) { return op.objects.GetAdminSessions(1, o.sessions); },
       {"sessions=4/7/1/1700000000123/16777343/1/pc/0"}},

      // ---- objects kept per site ----
      {"GetSiteObj", 146, kLogon, {U("ID", 7), U("SiteID", 1), U("Lock", 1), U("Table", 43), U("ObjExtraInfo", 0)},
       {{"Name", u"x"}, {"TimeCreate", 5u}},
       [](Ops &op, Out &o) { return op.siteObjs.GetSiteObj(7, 1, 1, 0, o.obj); },
       {"obj.Name=x", "obj.TimeCreate=5"}},
      {"CreateSiteObj", 148, kLogon,
       {U("Table", 43), U("Unlock", 1), U("SiteID", 3), U("NewObjID", 9), W("Name", "n"), W("Data", "d"),
        U("Flags", 4), W("AdminCreate", "ac"), W("AdminLastMod", "am"), U("TimeCreate", 10), U("TimeLastMod", 11)},
       kCreateReply, [](Ops &op, Out &o) { return op.siteObjs.CreateSiteObj(1, 3, 9, o.obj); }, kCreated,
       kCreatedIsLastModified},
      {"UpdateSiteObj", 150, kLogon, Join({U("ID", 9), U("Unlock", 0)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.siteObjs.UpdateSiteObj(9, o.obj, 0); }, kModified},
      {"UpdateSiteObj, unlock flag set", 150, kLogon, Join({U("ID", 9)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.siteObjs.UpdateSiteObj(9, o.obj, 1); }, kModified},
      {"SiteObjExists", 152, kLogon, {U("SiteID", 1), U("ID", 9)}, {{"Found", 1u}},
       [](Ops &op, Out &o) { return op.siteObjs.SiteObjExists(1, 9, o.u[0]); }, {"u0=1"}},
      {"LockSiteObj", 160, kLogon, {U("ID", 9), U("SiteID", 1)}, {},
       [](Ops &op, Out &) { return op.siteObjs.LockSiteObj(9, 1); }, {}},
      {"UnlockSiteObj", 154, kLogon, {U("ID", 9), U("SiteID", 1)}, {},
       [](Ops &op, Out &) { return op.siteObjs.UnlockSiteObj(9, 1); }, {}},
      {"GetSiteObjLockOwner", 156, kLogon, {U("ID", 9), U("SiteID", 1)}, {{"LockOwner", u"bob"}},
       [](Ops &op, Out &o) { return op.siteObjs.GetSiteObjLockOwner(9, 1, o.t[0]); }, {"t0=bob"}},
      {"IsSiteObjLocked", 158, kLogon, {U("ID", 9), U("SiteID", 1)}, {},
       [](Ops &op, Out &o) { return op.siteObjs.IsSiteObjLocked(9, 1, o.locked); }, {"locked=0"}, {"locked=0"},
       {"locked=0"}},

      // ---- published objects ----
      {"UpdatePubObj", 44, kLogon, Join({U("ID", 9), U("IconID", 3), U("Unlock", 1)}, kObjectWithAudit),
       kModifyReply, [](Ops &op, Out &o) { return op.pub.UpdatePubObj(9, 3, 1, o.obj); }, kModified},
      {"LockPubObj", 109, kLogon, {U("ID", 9), U("PubLockType", 2)}, {},
       [](Ops &op, Out &) { return op.pub.LockPubObj(9, 2); }, {}},
      {"UnlockPubObj", 111, kLogon, {U("ID", 9), U("PubLockType", 2)}, {},
       [](Ops &op, Out &) { return op.pub.UnlockPubObj(9, 2); }, {}},
      {"MovePubObj", 124, kLogon,
       {U("MoveID", 1), U("DragFolderID", 2), U("DragPrevID", 3), U("DragNextID", 4), U("DropFolderID", 5),
        U("DropPrevID", 6), U("DropNextID", 7)},
       {}, [](Ops &op, Out &) { return op.pub.MovePubObj({1, 2, 3, 4, 5, 6, 7}); }, {}},
      {"PlacePubObj", 134, kLogon, {U("ID", 9), U("ParentID", 1), U("Previous", 2), U("DragNextID", 3)}, {},
       [](Ops &op, Out &) { return op.pub.PlacePubObj(9, 1, 2, 3); }, {}},
      {"CheckPubFolder", 142, kLogon, {U("ParentID", 1)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.pub.CheckPubFolder(1, o.u[0]); }, {"u0=1"}},

      // ---- icons, administrators, devices ----
      {"AddDevice", 80, kLogon,
       {W("HWID", "hw"), U("Config", 2), U("Type", 3), W("Name", "n"), U("ParentID", 1), U("State", kS)},
       {{"State", 4u}, {"ID", 7u}},
       [](Ops &op, Out &o) { return op.devices.AddDevice(u"hw", 2, 3, u"n", 1, o.u[0], o.u[1]); },
       {"u0=4", "u1=7"}},
      {"EnumDevices", 136, kLogon, {U("ShowUnmanaged", 1)}, {{"ID", SetOf({{"item_0", 7u}})}},
       [](Ops &op, Out &o) { return op.devices.EnumDevices(1, o.ids); }, {"ids=7"}, {"ids="}},

      // ---- sites and backups, files ----
      {"SiteCmd102", 102, kLogon, {U("ID", 1), U("BackupID", 2)}, {},
       [](Ops &op, Out &) { return op.sites.SiteCmd102(1, 2); }, {}},
      {"SiteCmd104", 104, kLogon, {U("ID", 1)}, {}, [](Ops &op, Out &) { return op.sites.SiteCmd104(1); }, {}},
      {"SiteCmd126", 126, kLogon, {U("SiteID", 1), W("SiteName", "s"), W("BackupIDs", "2;3;"), W("BackupNames", "b;c;")},
       {{"Ret", 1u}}, [](Ops &op, Out &o) { return op.sites.SiteCmd126(1, u"s", u"2;3;", u"b;c;", o.u[0]); },
       {"u0=1"}},
      {"IsSiteInUse", 128, kLogon, {U("SiteID", 1)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.sites.IsSiteInUse(1, o.u[0]); }, {"u0=1"}},
      {"SiteCmd130", 130, kLogon, {U("BackupID", 2)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.sites.SiteCmd130(2, o.u[0]); }, {"u0=1"}},
      {"SiteCmd631", 631, kLogon, {U("SiteID", 1)}, {}, [](Ops &op, Out &) { return op.sites.SiteCmd631(1); }, {}},
      {"CheckFiles", 98, kLogon, {U("ID", 1), W("Location", "/x")}, {{"FilesPres", 1u}},
       [](Ops &op, Out &o) { return op.sites.CheckFiles(1, u"/x", o.u[0]); }, {"u0=1"}},
      {"ObjCmd100", 100, kLogon, {U("ID", 1)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.sites.ObjCmd100(1, o.u[0]); }, {"u0=1"}},

      // ---- VDI: the caller's set plus one value ----
      {"VdiGetGuestOsListInfo", 400, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"ErrCode", 0u}},
       [](Ops &op, Out &o) { return op.vdi.GetGuestOsListInfo(o.caller, 1); }, {}, {}, {}, true, true},
      {"VdiSessCmd402", 402, kLogon, {U("Caller", 1), U("SessID", 8)}, {},
       [](Ops &op, Out &o) { return op.vdi.SessCmd402(o.caller, 8); }, {}},
      {"VdiSessCmd405", 405, kLogon, {U("Caller", 1), U("SessID", 8)}, {},
       [](Ops &op, Out &o) { return op.vdi.SessCmd405(o.caller, 8); }, {}},
      {"VdiStopGuestOsListInfo", 408, kLogon, {U("Caller", 1), U("SiteID", 1)}, {},
       [](Ops &op, Out &o) { return op.vdi.StopGuestOsListInfo(o.caller, 1); }, {}},
      {"VdiGetNativePoolList", 410, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_POOL_LIST", SetOf({{"P", 1u}})}, {"VDI_LAST_ERROR", 3u}},
       [](Ops &op, Out &o) { return op.vdi.GetNativePoolList(o.caller, 1, o.set, o.u[0]); },
       {"set=P:u=1", "u0=3"}},
      {"VdiGetPhysicalHostList", 412, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_PHYSICAL_HOST_LIST", SetOf({{"H", 1u}})}, {"VDI_LAST_ERROR", 3u}},
       [](Ops &op, Out &o) { return op.vdi.GetPhysicalHostList(o.caller, 1, o.set, o.u[0]); },
       {"set=H:u=1", "u0=3"}},
      {"VdiGetFolderList", 414, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_FOLDER_LIST", SetOf({{"F", 1u}})}, {"VDI_LAST_ERROR", 3u}},
       [](Ops &op, Out &o) { return op.vdi.GetFolderList(o.caller, 1, o.set, o.u[0]); }, {"set=F:u=1", "u0=3"}},
      {"VdiGetGuestInfo", 416, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDIGstInfo", SetOf({{"G", 1u}})}, {"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}, {"VDI_GSTAGNT_IP", 3u},
        {"VDI_PRST_ID", 4u}, {"VDI_GST_FQDN", u"g.example"}},
       [](Ops &op, Out &o) { return op.vdi.GetGuestInfo(o.caller, 1, o.guest); },
       {"guest.GstInfo=G:u=1", "guest.Result=1", "guest.LastError=2", "guest.GstAgntIP=3", "guest.PrstID=4",
        "guest.GstFQDN=g.example"}},
      {"VdiGetProviderAvailableRemotely", 418, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_TYPE", 2u}, {"VDI_UNAPPROVED_VERSION", u"7.1"}},
       [](Ops &op, Out &o) { return op.vdi.GetProviderAvailableRemotely(o.caller, 1, o.u[0], o.t[0]); },
       {"u0=2", "t0=7.1"}},
      {"VdiIsValidCloneFolder", 420, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.IsValidCloneFolder(o.caller, 1, o.u[0], o.u[1]); }, {"u0=1", "u1=2"}},
      {"VdiControlGuest", 422, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.ControlGuest(o.caller, 1, o.u[0], o.u[1]); }, {"u0=1", "u1=2"}},
      {"VdiConvertGuest", 424, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.ConvertGuest(o.caller, 1, o.u[0], o.u[1]); }, {"u0=1", "u1=2"}},
      {"VdiCheckCredentials", 426, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.CheckCredentials(o.caller, 1, o.u[0]); }, {"u0=2"}},

      // ---- VDI guests and templates ----
      {"IsGuestAgentAlive", 500, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestAgentAlive(kGuest, o.u[0]); }, {"u0=1"}},
      {"IsGuestAvailableForTemplateConversion", 502, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")},
       {{"DBSucc", 1u}, {"Ret", 2u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestAvailableForTemplateConversion(kGuest, o.u[0], o.u[1]); },
       {"u0=1", "u1=2"}},
      {"IsGuestInDB, by guest", 504, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")},
       {{"State", 3u}, {"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestInDb(kGuest, o.u[0], o.u[1]); }, {"u0=3", "u1=1"}},
      {"IsGuestInDB, by persistent guest", 504, kLogon, {U("SiteID", 1), U("PrstID", 6)}, {{"State", 3u}, {"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestInDb(1, 6, o.u[1]); }, {"u1=1"}},
      {"IsGuestNameInUse", 506, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstName", "name")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestNameInUse(1, 2, u"name", o.u[0]); }, {"u0=1"}},
      {"IsTemplateInMaintenanceModeByGuestId", 508, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")},
       {{"DBSucc", 1u}, {"Ret", 2u}},
       [](Ops &op, Out &o) { return op.guests.IsTemplateInMaintenanceModeByGuestId(kGuest, o.u[0], o.u[1]); },
       {"u0=1", "u1=2"}},
      {"FindByGuestId", 510, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")}, {{"PrstID", 6u}},
       [](Ops &op, Out &o) { return op.guests.FindByGuestId(kGuest, o.u[0]); }, {"u0=6"}},
      {"GetCreatedGuests", 512, kLogon, {U("SiteID", 1), U("HstID", 2), U("NeedGstIDs", 1), U("TmpltID", 3)},
       {{"ArrPrstIDs", SetOf({{"ArrPrstIDs0001", SetOf({{"ArrPrstIDs", 6u}})},
                              {"ArrPrstIDs0002", SetOf({{"ArrPrstIDs", 7u}})}})},
        {"ArrGstIDs", u"g-1;g-2;"},
        {"DBSucc", 1u}},
       [](Ops &op, Out &o) { return op.guests.GetCreatedGuests(1, 2, true, 3, o.ids, o.texts, o.u[0]); },
       {"ids=6,7", "texts=g-1|g-2", "u0=1"}},
      {"GetCreatedGuests without guest ids", 512, kLogon,
       {U("SiteID", 1), U("HstID", 2), U("NeedGstIDs", 0), U("TmpltID", 3)},
       {{"ArrPrstIDs", SetOf({{"ArrPrstIDs0001", SetOf({{"ArrPrstIDs", 6u}})}})}, {"ArrGstIDs", u"g-1;"}},
       [](Ops &op, Out &o) { return op.guests.GetCreatedGuests(1, 2, false, 3, o.ids, o.texts, o.u[0]); },
       {"ids=6"}},
      {"GetAllInfo", 514, kLogon, {U("SiteID", 1), U("PrstID", 6)}, {{"DBSucc", 1u}, {"PrstGstInfo", SetOf({{"I", 1u}})}},
       [](Ops &op, Out &o) { return op.guests.GetAllInfo(1, 6, o.u[0], o.set); }, {"u0=1", "set=I:u=1"}, {"u0=0"},
       {"u0=0"}},
      {"GetAgentVersion", 518, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")}, {{"AgntVer", u"7.2"}},
       [](Ops &op, Out &o) { return op.guests.GetAgentVersion(kGuest, o.t[0]); }, {"t0=7.2"}},
      {"IsAnyCloneInProgress", 520, kLogon, {U("SiteID", 1), U("TmpltID", 3)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsAnyCloneInProgress(1, 3, o.u[0]); }, {"u0=1"}},
      {"GetTemplateId", 522, kLogon, {U("SiteID", 1), U("PrstID", 6)}, {{"AgntVer", 3u}, {"DBSucc", 1u}},
       [](Ops &op, Out &o) { return op.guests.GetTemplateId(1, 6, o.u[0], o.u[1]); }, {"u0=3", "u1=1"}},
      {"ClearGuestAgentVersion", 524, kLogon, {U("HstID", 2), U("SiteID", 1), W("GstID", "g-1")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.ClearGuestAgentVersion(kGuest, o.u[0]); }, {"u0=1"}},
      {"GetPersistentUsers", 627, kLogon, {U("SiteID", 1)},
       {{"Data", SetOf({{"PersUser0001", SetOf({{"Name", u"x"}})}})}, {"ID", u"4;5;"}},
       [](Ops &op, Out &o) { return op.guests.GetPersistentUsers(1, o.ids); }, {"ids=4,5"}},
      {"DeletePersistentUsers", 629, kLogon,
       {U("SiteID", 1), "ID:set", "ID/ID0001:set", U("ID/ID0001/ID", 4), "ID/ID0002:set", U("ID/ID0002/ID", 5)}, {},
       [](Ops &op, Out &) { return op.guests.DeletePersistentUsers(1, {4, 5}); }, {}},
      {"GetGuestsUpdateNeeded", 642, kLogon, {U("SiteID", 1), W("AgntVer", "7.2")}, {{"Data", SetOf({{"D", 1u}})}},
       [](Ops &op, Out &o) { return op.guests.GetGuestsUpdateNeeded(1, u"7.2", o.set); }, {"set=D:u=1"}},
  };
  // Bare and failed notes: EnumObjsWithCounters and EnumDevices empty their lists on a bare reply.
  // IsSiteObjLocked writes locked=0 after every reply, and GetAllInfo writes u0=0 after bare and
  // failed replies. Without guest IDs, GetCreatedGuests reads only the persistent IDs.
  return rows;
}

// The registry is declared first, so it is built before the peer and destroyed after it.
class CatalogueWire : public ::testing::Test {
 protected:
  cattest::PinnedRegistry m_registry;
  CataloguePeer m_peer;
};

}  // namespace

TEST_F(CatalogueWire, EveryRowSendsItsRequestAndReadsOnlyWhatAGoodReplyHolds) {
  // One session serves every row, so each row's ErrorCode check sees the code left by that row's
  // call.
  SettingsSession s;
  ASSERT_TRUE(cattest::Open(s, m_peer));
  Ops op(s);
  for (const Row &row : Rows()) {
    // Rows() returns a new vector whose temporary lives for the whole loop, so `row` stays valid
    // in each iteration.
    SCOPED_TRACE(row.name);
    // A full reply: every listed value is read.
    m_peer.On(row.command, [&row](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      Fill(r, row.reply);
      return r;
    });
    // Clears earlier frames, so WaitFrames(1) and frames[0] refer to this row's send alone.
    m_peer.Forget();
    Out full;
    EXPECT_TRUE(row.run(op, full));
    // Waiting is needed for rows that do not await a reply, whose call can return before the peer
    // has recorded the frame.
    const auto frames = m_peer.WaitFrames(1);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(row.command, frames[0].command);
    // Both low flag bits must be set on every request.
    EXPECT_EQ(3, frames[0].flags & 3) << "compressed, with a request id";
    ExpectLines(row.request, cattest::Lines(frames[0].set), "request");
    ExpectLines(row.read, Changed(full), "read back");
    // Rows that do not wait gain nothing from other reply shapes, so after the full-reply checks
    // the loop moves on.
    if (!row.awaitsReply) {
      EXPECT_EQ(0u, s.Channel().PendingCount()) << "nothing waits for a reply";
      continue;
    }

    // A good reply without the values leaves the outputs alone.
    m_peer.On(row.command, [](const CPropertySetPtr &) { return Result(0); });
    Out bare;
    // A bare good reply succeeds for every row except those marked bareReplyFails.
    EXPECT_EQ(!row.bareReplyFails, row.run(op, bare));
    ExpectLines(row.afterBare, Changed(bare), "after a bare reply");

    // Nothing is read from a failed reply, though it holds the values.
    m_peer.On(row.command, [&row](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(9);
      Fill(r, row.reply);
      return r;
    });
    Out failed;
    EXPECT_FALSE(row.run(op, failed));
    EXPECT_EQ(9, s.ErrorCode());
    ExpectLines(row.afterFailure, Changed(failed), "after a failed reply");
  }
}

TEST_F(CatalogueWire, RowsThatNeedALogonSendNothingWithoutOne) {
  SettingsSession s;
  // The session is opened with the false argument. As the checks below show, logon rows then fail
  // locally with kErrNotAuthenticated.
  ASSERT_TRUE(cattest::Open(s, m_peer, false));
  Ops op(s);
  std::vector<uint16_t> mayGoOut;
  for (const Row &row : Rows()) {
    SCOPED_TRACE(row.name);
    Out out;
    // Logon rows must fail with the not-authenticated code and text. Every other row must succeed,
    // and its command is recorded in row order.
    const bool ok = row.run(op, out);
    if (row.needsLogon) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(qz::client::kErrNotAuthenticated, s.ErrorCode());
      ASSERT_TRUE(s.ErrorRecord());
      EXPECT_EQ(qz::client::kNotAuthenticatedText, s.ErrorRecord()->Find("Msg")->Wide());
    } else {
      EXPECT_TRUE(ok);
      mayGoOut.push_back(row.command);
    }
  }
  // The server version goes out without a logon and is answered: once it is
  // back, everything sent before it has arrived.
  ServerVersion version;
  ASSERT_TRUE(op.conn.GetServerVersion(version));
  // The frames must be exactly the commands of the no-logon rows, in order, followed by the server
  // version. This proves no logon row put anything on the wire.
  mayGoOut.push_back(qz::REMOTESETT_CMD_GETSERVERVERSION);
  std::vector<uint16_t> sent;
  for (const auto &frame : m_peer.Frames()) sent.push_back(frame.command);
  EXPECT_EQ(mayGoOut, sent);
}

// Every row waits the default 30 s: an answer 2.5 s late (later than the
// 2 s of the logoff) still counts. Rows run side by side, each on its own
// session, so the whole table costs one wait.
TEST_F(CatalogueWire, EveryRowStillTakesAnAnswerThatComesLate) {
  // Every reply arrives 2.5 s late.
  m_peer.Delay(std::chrono::milliseconds(2500));
  std::vector<Row> rows;
  // Only rows that wait for a reply are kept, moved out of the temporary vector that Rows()
  // returns.
  for (Row &row : Rows())
    if (row.awaitsReply) rows.push_back(std::move(row));
  // Each command gets a good reply whose "ErrCode" of 0 lets the guest-OS list succeed. The other
  // rows accept a bare good reply, as the first table test shows.
  for (const Row &row : rows)
    m_peer.On(row.command, [](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      r->SetUInt32("ErrCode", 0);  // the guest-OS list's own code
      return r;
    });

  // -1 stays in a slot when connecting or the logon failed, so EXPECT_EQ(1, …) reports that row.
  // Each thread writes only its own slot.
  std::vector<int> outcome(rows.size(), -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < rows.size(); ++i) {
    // i is captured by value and the rest by reference. The threads are joined below before `rows`
    // and `outcome` go away.
    threads.emplace_back([&, i] {
      SettingsSession s;
      uint32_t reconnection = 0;
      // Each thread connects and logs on with a session of its own, so the delayed replies overlap
      // and the table pays the 2.5 s once.
      if (!s.ConnectToService(m_peer.Server()) || !s.Logon(1, 1, 0, 1, 2, reconnection, u"a", u"b")) return;
      Ops op(s);
      Out out;
      outcome[i] = rows[i].run(op, out) ? 1 : 0;
    });
  }
  // Joining every thread before reading `outcome` makes each thread's write visible to the checks.
  for (std::thread &t : threads) t.join();
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(1, outcome[i]) << rows[i].name;
}
