// Every operation of the public command groups against a recording peer,
// from one table: the command and its flags, the request's keys, types and
// values, what is read back from a full reply, what a bare good reply and a
// failed reply leave in the outputs, that the caller's inputs stay as they
// were, the logon rule, and that no row gives up before its 30 s.
//
// Every argument of a row has a value of its own, so an operation that sends
// one argument under another's key fails its row. The peer answers command N
// with N + 1, so a row that waited for another reply command would fail its
// full-reply check.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cppapi/CataloguePeer.h"
#include "qzsett/qzsett.hpp"

using cattest::CataloguePeer;
using cattest::CPropertySet;
using cattest::CPropertySetPtr;
using cattest::Result;
using namespace qzsett;

namespace {

// No reply in the table carries this value, and Changed compares each output with a fresh Out, so
// any write to a number output shows, even a write of 0.
constexpr uint32_t kS = 0xA5A5A5A5;  // what an untouched number output holds
// Likewise no reply text is "~", so an output overwritten with empty text still counts as changed.
const std::string kT = "~";          // what an untouched text output holds

// ---- request lines ----------------------------------------------------------

std::string U(const char *key, uint32_t value) {
  // Builds a request line in the form cattest::Lines prints, e.g. U("ID", 7) gives "ID:u=7"; W
  // gives the wide-text form "Key:w=value".
  return std::string(key) + ":u=" + std::to_string(value);
}
std::string W(const char *key, const char *value) { return std::string(key) + ":w=" + value; }

template <class T>
std::vector<T> Join(std::vector<T> a, const std::vector<T> &b) {
  // a is taken by value, so the constant lists it is called on stay as they are.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The input object of every row that sends one.
SettObject InputObject() {
  // Every field has a value of its own (SiteID 2, Flags 4, TimeCreate 10, TimeLastMod 11), so an
  // operation that sends one field under another's key, or drops one, fails the request check.
  SettObject o;
  o.Name = "n";
  o.Data = "d";
  o.SiteID = 2;
  o.Flags = 4;
  o.AdminCreate = "ac";
  o.AdminLastMod = "am";
  o.TimeCreate = 10;
  o.TimeLastMod = 11;
  return o;
}
PubObject InputPubObject() {
  PubObject o;
  // Assigns only the SettObject part, then sets the three placement fields to 31, 32 and 33,
  // values no other input uses.
  static_cast<SettObject &>(o) = InputObject();
  o.ParentID = 31;
  o.Previous = 32;
  o.IconID = 33;
  return o;
}
AdminObject InputAdmin() {
  AdminObject o;
  static_cast<SettObject &>(o) = InputObject();
  // The SID differs from every reply SID, so a row that copied the reply into the caller's record
  // would show in adminInput.SID.
  o.SID = "S-1-5-9";
  return o;
}
Device InputDevice() {
  // Each field differs from the others; the AddDevice row expects Config 2, Type 3, ParentID 1 and
  // State 5 in its request.
  Device d;
  d.HWID = "hw";
  d.Config = 2;
  d.Type = 3;
  d.Name = "n";
  d.ParentID = 1;
  d.State = 5;
  return d;
}
// The four fields a plain create sends; kObjectWithAudit adds the four audit fields, which the
// update rows and CreateSiteObj send as well.
const std::vector<std::string> kObject = {U("SiteID", 2), W("Name", "n"), W("Data", "d"),
                                          U("Flags", 4)};
const std::vector<std::string> kObjectWithAudit = Join(
    kObject,
    {W("AdminCreate", "ac"), W("AdminLastMod", "am"), U("TimeCreate", 10), U("TimeLastMod", 11)});

// ---- reply values -------------------------------------------------------------

struct Val {
  // One constructor per kind, so a brace pair such as {"ID", 7u} or {"Name", u"x"} picks the
  // variant alternative.
  Val(const char *k, uint32_t v) : key(k), value(v) {}
  Val(const char *k, const char16_t *v) : key(k), value(std::u16string(v)) {}
  Val(const char *k, CPropertySetPtr v) : key(k), value(std::move(v)) {}
  Val(const char *k, std::vector<uint8_t> v) : key(k), value(std::move(v)) {}
  const char *key;
  // A number, wide text, a nested set or bytes: the kinds Fill can write into a reply.
  std::variant<uint32_t, std::u16string, CPropertySetPtr, std::vector<uint8_t>> value;
};
using Vals = std::vector<Val>;

void Fill(const CPropertySetPtr &set, const Vals &vals) {
  for (const Val &v : vals) {
    // Exactly one get_if matches each value; numbers go in as u32, text as a wide string.
    if (auto *n = std::get_if<uint32_t>(&v.value)) set->SetUInt32(v.key, *n);
    if (auto *t = std::get_if<std::u16string>(&v.value)) set->SetWString(v.key, *t);
    // Nested sets are cloned: the reply is handed to the peer's thread, whose reference counts
    // must not be shared with the table's sets, which the test thread keeps.
    if (auto *s = std::get_if<CPropertySetPtr>(&v.value))
      set->SetPropertySet(v.key, cattest::Clone(*s));
    // Bytes go in as a binary value of the vector's length, e.g. {4, 5} as 2 bytes.
    if (auto *b = std::get_if<std::vector<uint8_t>>(&v.value))
      set->SetBinary(v.key, b->data(), uint32_t(b->size()));
  }
}

CPropertySetPtr SetOf(const Vals &vals) {
  // A fresh set filled from vals; used for nested reply values such as the "ID" lists and the log
  // entries.
  CPropertySetPtr set = CPropertySet::Create();
  Fill(set, vals);
  return set;
}

// ---- outputs ------------------------------------------------------------------

PropertySet PublicSet(const char *key, uint32_t value) {
  // A public-API set with one number; used for the starting value of the set outputs and for the
  // caller's input set.
  PropertySet p;
  p.SetUInt32(key, value);
  return p;
}

// Every output a row may write, each starting at a value no reply gives,
// and the inputs a row must leave alone.
struct Out {
  // Up to three number outputs; rows pass u[0], u[1], u[2] in the order the operation takes its
  // output pointers.
  uint32_t u[3] = {kS, kS, kS};
  bool flag = true;  // the rows' yes/no answers are all "no"
  // Up to two text outputs, used the same way.
  std::string t[2] = {kT, kT};
  // Starts as "Before:u=1", so a row that replaces the set shows the reply's lines instead.
  PropertySet set = PublicSet("Before", 1);
  // Starts with one id, 999, so a row that empties the list shows as "ids=".
  IdList ids{999};
  std::vector<uint32_t> counters{999};
  SettObject obj;
  PubObject pub;
  AdminObject admin;
  Audit audit{kS, kS, kT, kT};
  // Each page starts with one default entry and sentinel counts, so replacing the entries and each
  // count all show.
  ChangeLogPage changes{{ChangeLogEntry{}}, kS, kS};
  MessageLogPage messages{{MessageEntry{}}, kS, kS};
  std::vector<AdminSessionEntry> sessions{AdminSessionEntry{}};
  ChangeLogEntry change;
  // Every part a sentinel; a reply's version numbers replace them.
  ServerVersion version{kS, kS, kS, kS};
  VdiGuestInfo guest{PublicSet("Before", 1), kS, kS, kS, kS, kT};
  Account account{kT, kT};
  Icon icon{kS, {9}, kT};
  // Each part starts non-empty: reading a reply with no lists yields "created.ArrPrstIDs=" and
  // "created.ArrGstIDs=", as the GetCreatedGuests rows expect after a bare reply.
  CreatedGuests created{{999}, {kT}, kS};
  // Inputs: the caller's set and records, which no row may change.
  PropertySet caller = PublicSet("Caller", 1);
  // The caller's records are compared slot by slot like the outputs, so Changed reports any write
  // to an input.
  SettObject input = InputObject();
  PubObject pubInput = InputPubObject();
  AdminObject adminInput = InputAdmin();

  // Flattens every output and input into slot name and text, the form Changed compares.
  std::map<std::string, std::string> Slots() const;
};

std::string Describe(const PropertySet &set) {
  // Stays null when the set gives no XML; Lines returns nothing for a null set, so such a set
  // describes as "".
  CPropertySetPtr parsed;
  const std::string xml = set.ToXml();
  if (!xml.empty()) parsed = PropertySets::XmlToPropertySetUtf8(xml, "RootXML");
  std::string out;
  // Lines sorts the set's lines and they are joined with ";", e.g. a set holding D=1 gives
  // "D:u=1", the form of the rows' "set=D:u=1".
  for (const std::string &line : cattest::Lines(parsed)) out += (out.empty() ? "" : ";") + line;
  return out;
}

template <class T>
std::string List(const std::vector<T> &items, std::string (*one)(const T &), const char *sep) {
  std::string out;
  // The separator goes before every item but the first, e.g. {7, 8} with "," gives "7,8", and an
  // empty list gives "".
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + one(items[i]);
  return out;
}
std::string Num(const uint32_t &n) { return std::to_string(n); }
std::string Txt(const std::string &t) { return t; }
std::string Change(const ChangeLogEntry &e) {
  // All eleven fields in a fixed order joined by "/": ChangeEntry(5) gives kChange5, and a default
  // entry prints as zeros and empty texts.
  return Num(e.ID) + "/" + Num(e.SiteID) + "/" + Num(e.Action) + "/" + Num(e.SessionID) + "/" +
         e.User + "/" + Num(e.TableID) + "/" + Num(e.Key) + "/" + Num(e.Time) + "/" + e.Name + "/" +
         e.Data + "/" + e.NextData;
}
std::string Message(const MessageEntry &e) {
  // Five fields joined by "/", e.g. "3/ann/bob/hi/9" in the message-log row.
  return Num(e.ID) + "/" + e.FromUser + "/" + e.ToUser + "/" + e.Data + "/" + Num(e.Time);
}
std::string AdminSession(const AdminSessionEntry &e) {
  // Time goes through std::to_string rather than Num; the session row's time 1700000000123 does
  // not fit in 32 bits.
  return Num(e.ID) + "/" + Num(e.UserID) + "/" + Num(e.SiteID) + "/" + std::to_string(e.Time) +
         "/" + Num(e.IP) + "/" + Num(e.State) + "/" + e.ComputerName + "/" + Num(e.BackupID);
}
std::string Bytes(const std::vector<uint8_t> &bytes) {
  std::string out;
  // Byte values in decimal, comma-separated: {4, 5} gives "4,5".
  for (uint8_t b : bytes) out += (out.empty() ? "" : ",") + std::to_string(b);
  return out;
}

void ObjectSlots(std::map<std::string, std::string> &s, const std::string &name,
                 const SettObject &o) {
  // Eight slots per record, prefixed by name, e.g. "obj.SiteID"; the same helper serves the
  // outputs and the inputs.
  s[name + ".SiteID"] = Num(o.SiteID);
  s[name + ".Flags"] = Num(o.Flags);
  s[name + ".Name"] = o.Name;
  s[name + ".Data"] = o.Data;
  s[name + ".AdminCreate"] = o.AdminCreate;
  s[name + ".AdminLastMod"] = o.AdminLastMod;
  s[name + ".TimeCreate"] = Num(o.TimeCreate);
  s[name + ".TimeLastMod"] = Num(o.TimeLastMod);
}

std::map<std::string, std::string> Out::Slots() const {
  std::map<std::string, std::string> s;
  // Slots u0 to u2 and t0 to t1, matching the rows' "u0=" and "t0=" lines.
  for (int i = 0; i < 3; ++i) s["u" + std::to_string(i)] = Num(u[i]);
  s["flag"] = flag ? "1" : "0";
  for (int i = 0; i < 2; ++i) s["t" + std::to_string(i)] = t[i];
  s["set"] = Describe(set);
  s["ids"] = List(ids, Num, ",");
  s["counters"] = List(counters, Num, ",");
  ObjectSlots(s, "obj", obj);
  ObjectSlots(s, "pub", pub);
  // The placement fields PubObject adds over SettObject.
  s["pub.ParentID"] = Num(pub.ParentID);
  s["pub.Previous"] = Num(pub.Previous);
  s["pub.IconID"] = Num(pub.IconID);
  ObjectSlots(s, "admin", admin);
  s["admin.SID"] = admin.SID;
  s["audit.AdminCreate"] = audit.AdminCreate;
  s["audit.AdminLastMod"] = audit.AdminLastMod;
  s["audit.TimeCreate"] = Num(audit.TimeCreate);
  s["audit.TimeLastMod"] = Num(audit.TimeLastMod);
  // The entries form one slot and the counts two more, so a page read with no entries shows
  // "changes=" alongside any count that changed.
  s["changes"] = List(changes.Entries, Change, ";");
  s["changes.NoOfEntries"] = Num(changes.NoOfEntries);
  s["changes.LastID"] = Num(changes.LastID);
  s["messages"] = List(messages.Entries, Message, ";");
  s["messages.NoOfEntries"] = Num(messages.NoOfEntries);
  s["messages.LastID"] = Num(messages.LastID);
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
  s["guest.GstFQDN"] = guest.GstFQDN;
  s["account.User"] = account.User;
  s["account.SID"] = account.SID;
  s["icon.ID"] = Num(icon.ID);
  s["icon.Data"] = Bytes(icon.Data);
  s["icon.MD5"] = icon.MD5;
  s["created.ArrPrstIDs"] = List(created.ArrPrstIDs, Num, ",");
  s["created.ArrGstIDs"] = List(created.ArrGstIDs, Txt, "|");
  s["created.DBSucc"] = Num(created.DBSucc);
  s["caller"] = Describe(caller);
  ObjectSlots(s, "input", input);
  ObjectSlots(s, "pubInput", pubInput);
  // The three placement inputs share one slot, "31/32/33" while untouched.
  s["pubInput.Place"] =
      Num(pubInput.ParentID) + "/" + Num(pubInput.Previous) + "/" + Num(pubInput.IconID);
  ObjectSlots(s, "adminInput", adminInput);
  s["adminInput.SID"] = adminInput.SID;
  return s;
}

// "slot=value" for every output that is no longer what a fresh Out holds.
std::vector<std::string> Changed(const Out &o) {
  // Both maps come from Slots, so they have the same keys and at() always finds one; each row's
  // lines must list exactly the slots that differ from this fresh baseline.
  const auto before = Out().Slots();
  std::vector<std::string> out;
  for (const auto &[slot, value] : o.Slots())
    if (before.at(slot) != value) out.push_back(slot + "=" + value);
  return out;
}

// Sorted comparison in which an expected "x=*" stands for any value of x.
void ExpectLines(std::vector<std::string> expected, std::vector<std::string> actual,
                 const char *what) {
  // Both sides are sorted, so the order of keys in the request, or of slots, does not matter.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  // Wildcards are resolved only when the counts match; otherwise the plain comparison below fails
  // and prints both lists.
  if (expected.size() == actual.size()) {
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string &e = expected[i];
      // A line ending in "=*" matches an actual line at the same sorted position that agrees up to
      // and including the "=", e.g. "u0=*" takes "u0=12"; that actual line is then replaced so
      // EXPECT_EQ sees them equal. Pairing goes by position, so a wildcard line has to sort to the
      // same place as the line it stands for.
      if (e.size() > 1 && e.compare(e.size() - 2, 2, "=*") == 0 &&
          actual[i].compare(0, e.size() - 1, e, 0, e.size() - 1) == 0)
        actual[i] = e;
    }
  }
  EXPECT_EQ(expected, actual) << what;
}

// ---- the table ------------------------------------------------------------------

struct Ops {
  // Binds every command group to the one session, so a row can call any group through op.
  explicit Ops(Session &s)
      : conn(s), objects(s), siteObjs(s), pub(s), icons(s), sites(s), vdi(s), guests(s) {}
  ConnectionCommands conn;
  ObjectCommands objects;
  SiteObjectCommands siteObjs;
  PubObjectCommands pub;
  IconAdminDeviceCommands icons;
  SiteCommands sites;
  VdiCommands vdi;
  VdiGuestCommands guests;
};

constexpr bool kLogon = true;
constexpr bool kNoLogon = false;

struct Row {
  const char *name;
  // The command the recorded frame must carry; several rows share one when they test forms of the
  // same operation.
  uint16_t command;
  // True when the operation must fail with kErrNotLoggedOn without a logon; the two kNoLogon rows,
  // GetServerVersion and SendRemoteAgentCmd, are tried without one.
  bool needsLogon;
  std::vector<std::string> request;  // every value sent, "Key:type=value"
  Vals reply;                        // the values the row reads, besides "Result"
  // Calls the operation with the outputs and inputs in Out and returns its Status.
  std::function<Status(Ops &, Out &)> run;
  // The slots that differ from a fresh Out after the full reply, in Changed's "slot=value" form.
  std::vector<std::string> read;            // outputs after the full reply
  std::vector<std::string> afterBare = {};  // after a good reply without the values
  // False for the two commands the peer never answers; the test then skips the bare and failed
  // phases.
  bool awaitsReply = true;
  int32_t bareReplyFails = 0;  // the code a good reply without the values gives
};

// Site 1, host 2, guest "g-1": the values the guest rows expect as SiteID, HstID and GstID.
const GuestRef kGuest{1, 2, "g-1"};

CPropertySetPtr ChangeEntry(uint32_t id) {
  // Every field filled, texts as wide strings; Change prints ChangeEntry(5) as kChange5.
  return SetOf({{"ID", id},
                {"SiteID", 1u},
                {"Action", 2u},
                {"SessionID", 3u},
                {"User", u"ann"},
                {"TableID", 17u},
                {"Key", 4u},
                {"Time", 100u},
                {"Name", u"app"},
                {"Data", u"old"},
                {"NextData", u"new"}});
}
const char *kChange5 = "5/1/2/3/ann/17/4/100/app/old/new";

// What the creates and updates read back into the audit output, from a
// full reply and from a bare one (the input's audit; after a create the
// last change is the creation).
const std::vector<std::string> kCreated = {"audit.AdminCreate=svc", "audit.AdminLastMod=svc",
                                           "audit.TimeCreate=50", "audit.TimeLastMod=50"};
// After a bare create reply the audit comes from the input: its creator and creation time (ac, 10)
// also stand as the last change.
const std::vector<std::string> kCreatedBare = {"audit.AdminCreate=ac", "audit.AdminLastMod=ac",
                                               "audit.TimeCreate=10", "audit.TimeLastMod=10"};
const std::vector<std::string> kModified = {"audit.AdminCreate=ac", "audit.AdminLastMod=svc",
                                            "audit.TimeCreate=10", "audit.TimeLastMod=60"};
// A bare update reply leaves the input's four audit values as they were, now in the output.
const std::vector<std::string> kModifiedBare = {"audit.AdminCreate=ac", "audit.AdminLastMod=am",
                                                "audit.TimeCreate=10", "audit.TimeLastMod=11"};
// A create reply gives only the creator and creation time; the output's last-change pair copies
// them, which is why kCreated holds svc and 50 twice.
const Vals kCreateReply = {{"AdminCreate", u"svc"}, {"TimeCreate", 50u}};
// An update reply gives the last change only; the creation pair still comes from the input.
const Vals kModifyReply = {{"AdminLastMod", u"svc"}, {"TimeLastMod", 60u}};
// Every value differs from InputObject's, so a read from the input rather than the reply would
// show.
const Vals kObjectReply = {{"SiteID", 6u},     {"Name", u"x"},        {"Data", u"<RootXML/>"},
                           {"Flags", 8u},      {"AdminCreate", u"a"}, {"AdminLastMod", u"b"},
                           {"TimeCreate", 1u}, {"TimeLastMod", 2u}};
std::vector<std::string> ObjectRead(const std::string &name, bool withAudit) {
  std::vector<std::string> read = {name + ".SiteID=6", name + ".Name=x", name + ".Data=<RootXML/>",
                                   name + ".Flags=8"};
  // withAudit chooses whether the four audit fields are expected too: the first GetObj row gets
  // them in its reply but, without WithAudit, must not read them.
  if (withAudit)
    read = Join(read, {name + ".AdminCreate=a", name + ".AdminLastMod=b", name + ".TimeCreate=1",
                       name + ".TimeLastMod=2"});
  return read;
}

// A batch with one job of each kind.
Batch OneOfEach() {
  // One job of each Add kind plus one published-object job, five in all, matching JobCnt 5 in
  // kBatchRequest.
  Batch batch(1);
  // Site and Flags given here go out as SiteID 2 and Flags 1; later jobs that set neither send 0
  // for both.
  batch.AddInt(BatchTarget(5, "I").Site(2).Flags(1), 7, 3);
  batch.AddText(BatchTarget(6, "T").Site(3), "x", "y");
  // The list is joined with ";" after each item, so {"a", "b"} goes out as "a;b;".
  batch.AddTextList(BatchTarget(7, "L"), {"a", "b"}, ";", "");
  // A set job sends its set nested under Data, as "JobEnt3/Data/V".
  batch.AddSet(BatchTarget(8, "S"), PublicSet("V", 9));
  // The published-object job sends its own fields and no Key; Unlock true goes out as 1.
  PubJob job;
  job.Table = 17;
  job.Action = 1;
  job.ID = 20;
  job.ParentID = 21;
  job.Previous = 22;
  job.Name = "p";
  job.Data = "q";
  job.IconID = 23;
  job.Unlock = true;
  batch.AddPubObj(job);
  return batch;
}
// Jobs are numbered JobEnt0 to JobEnt4 in the order they were added; every Add job carries Action
// 2.
const std::vector<std::string> kBatchRequest = {U("JobCnt", 5),
                                                "JobEnt0:set",
                                                "JobEnt0/Key:w=I",
                                                U("JobEnt0/Table", 5),
                                                U("JobEnt0/SiteID", 2),
                                                U("JobEnt0/Flags", 1),
                                                U("JobEnt0/Data", 7),
                                                U("JobEnt0/Action", 2),
                                                "JobEnt1:set",
                                                "JobEnt1/Key:w=T",
                                                U("JobEnt1/Table", 6),
                                                U("JobEnt1/SiteID", 3),
                                                U("JobEnt1/Flags", 0),
                                                W("JobEnt1/Data", "x"),
                                                U("JobEnt1/Action", 2),
                                                "JobEnt2:set",
                                                "JobEnt2/Key:w=L",
                                                U("JobEnt2/Table", 7),
                                                U("JobEnt2/SiteID", 0),
                                                U("JobEnt2/Flags", 0),
                                                W("JobEnt2/Data", "a;b;"),
                                                U("JobEnt2/Action", 2),
                                                "JobEnt3:set",
                                                "JobEnt3/Key:w=S",
                                                U("JobEnt3/Table", 8),
                                                U("JobEnt3/SiteID", 0),
                                                U("JobEnt3/Flags", 0),
                                                "JobEnt3/Data:set",
                                                U("JobEnt3/Data/V", 9),
                                                U("JobEnt3/Action", 2),
                                                "JobEnt4:set",
                                                U("JobEnt4/Table", 17),
                                                U("JobEnt4/Action", 1),
                                                U("JobEnt4/ID", 20),
                                                U("JobEnt4/ParentID", 21),
                                                U("JobEnt4/Previous", 22),
                                                W("JobEnt4/Name", "p"),
                                                W("JobEnt4/Data", "q"),
                                                U("JobEnt4/IconID", 23),
                                                U("JobEnt4/Unlock", 1)};

std::vector<Row> Rows() {
  // Rows are grouped by command family. Each gives its command, whether it needs a logon, every
  // request line, the reply values, the call and the slots it reads; a row with no afterBare
  // expects a bare reply to leave every output alone. Lists go out joined with a trailing
  // separator, as SendMsg's "4,5,", and lists the reply nests as sets come back flat, as
  // GetCreatedGuests' "6,7".
  std::vector<Row> rows = {
      // ---- session and connection ----
      {"GetServerVersion", 634, kNoLogon, {}, {{"Maj", 15u}, {"Min", 2u}, {"Bld", 77u}, {"FreshInstall", 1u}},
       [](Ops &op, Out &o) { return op.conn.GetServerVersion(&o.version); },
       {"version.Maj=15", "version.Min=2", "version.Bld=77", "version.FreshInstall=1"}},
      // Object changes (1) are on after the logon: adding 6 and removing 2 changes something every time.
      {"ChangeNotifications", 82, kLogon, {U("AddNotif", 6), U("RemoveNotif", 2)}, {},
       [](Ops &op, Out &) { return op.conn.ChangeNotifications(6, 2); }, {}},
      {"SendRemoteAgentCmd", 162, kNoLogon,
       {U("SiteID", 1), U("ID", 2), U("Cmd", 3), "Data:set", U("Data/Arg", 5), "UniqueID:u=*"}, {},
       [](Ops &op, Out &o) { return op.conn.SendRemoteAgentCmd(1, 2, 3, PublicSet("Arg", 5), &o.u[0]); },
       {"u0=*"}, {}, false},
      {"SendRemoteAgentCmdReply", 163, kLogon, {U("Caller", 1)}, {},
       [](Ops &op, Out &o) { return op.conn.SendRemoteAgentCmdReply(o.caller); }, {}, {}, false},
      {"SendMsg", 121, kLogon, {W("Message", "hi"), W("UserID", "4,5,"), W("Users", "ann,bob,"), W("User", "me")},
       {},
       [](Ops &op, Out &) { return op.conn.SendMsg("hi", {4, 5}, {"ann", "bob"}, "me"); }, {}},
      {"ResolveAccount", 92, kLogon, {W("User", "u"), W("SID", "S-1")}, {{"SID", u"S-1-5"}, {"User", u"DOM\\x"}},
       [](Ops &op, Out &o) { return op.conn.ResolveAccount("u", std::string("S-1"), &o.account); },
       {"account.User=DOM\\x", "account.SID=S-1-5"}},
      {"ResolveAccount without SID", 92, kLogon, {W("User", "u")}, {{"SID", u"S-1-5"}},
       [](Ops &op, Out &o) { return op.conn.ResolveAccount("u", std::nullopt, &o.account); }, {"account.SID=S-1-5"}},
      {"GetUserProp", 300, kLogon, {W("User", "u"), U("Prop", 3)}, {{"Data", u"v"}, {"Ret", 1u}},
       [](Ops &op, Out &o) { return op.conn.GetUserProp("u", 3, &o.t[0]); }, {"t0=v"}, {}, true, kErrIncompleteReply},
      {"SetUserProp", 302, kLogon, {W("User", "u"), U("Prop", 3), W("Data", "v")}, {{"Ret", 1u}},
       [](Ops &op, Out &) { return op.conn.SetUserProp("u", 3, "v"); }, {}, {}, true, kErrIncompleteReply},
      {"PassSet618", 618, kLogon, {U("Caller", 1)}, {},
       [](Ops &op, Out &o) { return op.conn.PassSet618(o.caller); }, {}},
      {"SessSet620", 620, kLogon, {U("Caller", 1), U("SessID", 8)}, {},
       [](Ops &op, Out &o) { return op.conn.SessSet620(8, o.caller); }, {}},
      {"PassSet624", 624, kLogon, {U("Caller", 1)}, {},
       [](Ops &op, Out &o) { return op.conn.PassSet624(o.caller); }, {}},
      {"Signal77", 77, kLogon, {}, {}, [](Ops &op, Out &) { return op.conn.Signal77(); }, {}},
      {"GetText94", 94, kLogon, {}, {{"Data", u"txt"}},
       [](Ops &op, Out &o) { return op.conn.GetText94(&o.t[0]); }, {"t0=txt"}},
      {"GetCount132", 132, kLogon, {}, {{"Cnt", 3u}, {"Time", 9u}},
       [](Ops &op, Out &o) { return op.conn.GetCount132(&o.u[0], &o.u[1]); }, {"u0=3", "u1=9"}},
      {"GetCount246", 246, kLogon, {}, {{"Cnt", 3u}, {"Time", 9u}},
       [](Ops &op, Out &o) { return op.conn.GetCount246(&o.u[0], &o.u[1]); }, {"u0=3", "u1=9"}},

      // ---- objects and tables ----
      {"GetObj, locked", 9, kLogon, {U("ID", 7), U("Table", 5), U("Lock", 1), U("ObjExtraInfo", 0)}, kObjectReply,
       [](Ops &op, Out &o) { return op.objects.GetObj(5, 7, GetOptions().Lock(), &o.obj); }, ObjectRead("obj", false)},
      {"GetObj, with audit", 9, kLogon, {U("ID", 7), U("Table", 15), U("Lock", 0), U("ObjExtraInfo", 1)},
       kObjectReply, [](Ops &op, Out &o) { return op.objects.GetObj(15, 7, GetOptions().WithAudit(), &o.obj); },
       ObjectRead("obj", true)},
      {"CreateObj", 3, kLogon, Join({U("Table", 5), U("Unlock", 0), U("NewObjID", 40)}, kObject),
       Join(kCreateReply, Vals{{"NewObjID", 41u}}),
       [](Ops &op, Out &o) {
         // Id(40) sends NewObjID 40 and KeepLocked sends Unlock 0; the reply's NewObjID 41 then
         // fills u0, while a bare reply leaves u0 at the requested 40. The priority form below,
         // with no Id, leaves kNoId instead.
         return op.objects.CreateObj(5, o.input, CreateOptions().Id(40).KeepLocked(), &o.u[0], &o.audit);
       },
       Join(kCreated, {"u0=41"}), Join(kCreatedBare, {"u0=40"})},
      {"CreateObj, priority form", 3, kLogon, Join({U("Table", 5), U("Unlock", 1)}, kObject),
       Join(kCreateReply, Vals{{"NewObjID", 41u}, {"Priority", 3u}}),
       [](Ops &op, Out &o) { return op.objects.CreateObjWithPriority(5, o.input, {}, &o.u[0], &o.audit, &o.u[1]); },
       Join(kCreated, {"u0=41", "u1=3"}), Join(kCreatedBare, {"u0=" + std::to_string(kNoId)})},
      {"UpdateObj", 5, kLogon,
       Join({U("ID", 9), U("Table", 5), U("Unlock", 0), U("PrvSiteID", 3)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) {
         // KeepLocked sends Unlock 0 and PreviousSite(3) sends PrvSiteID 3; the unlocking row
         // after it, with default options, sends neither key, which its shorter request list
         // checks.
         return op.objects.UpdateObj(5, 9, o.input, UpdateOptions().KeepLocked().PreviousSite(3), &o.audit);
       },
       kModified, kModifiedBare},
      {"UpdateObj, unlocking", 5, kLogon, Join({U("ID", 9), U("Table", 5)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.objects.UpdateObj(5, 9, o.input, {}, &o.audit); }, kModified, kModifiedBare},
      {"DeleteObj", 7, kLogon, {U("ID", 9), U("Table", 5)}, {},
       [](Ops &op, Out &) { return op.objects.DeleteObj(5, 9); }, {}},
      {"LockObj", 35, kLogon, {U("ID", 9), U("Table", 5)}, {},
       [](Ops &op, Out &) { return op.objects.LockObj(5, 9); }, {}},
      {"UnlockObj", 19, kLogon, {U("ID", 9), U("Table", 5)}, {},
       [](Ops &op, Out &) { return op.objects.UnlockObj(5, 9); }, {}},
      {"IsObjLocked", 13, kLogon, {U("ID", 9), U("Table", 5)}, {},
       [](Ops &op, Out &o) { return op.objects.IsObjLocked(5, 9, &o.flag); }, {"flag=0"}, {"flag=0"}},
      {"GetLockOwner", 11, kLogon, {U("ID", 9), U("Table", 5)}, {{"LockOwner", u"bob"}},
       [](Ops &op, Out &o) { return op.objects.GetLockOwner(5, 9, &o.t[0]); }, {"t0=bob"}},
      {"EnumObjs", 15, kLogon, {U("Table", 5), U("SiteID", 1)}, {{"ID", SetOf({{"item_0", 7u}, {"item_1", 8u}})}},
       [](Ops &op, Out &o) { return op.objects.EnumObjs(5, 1, &o.ids); }, {"ids=7,8"}, {"ids="}},
      {"EnumObjsWithCounters", 17, kLogon, {U("Table", 5), U("SiteID", 4), U("IncludeData", 1)},
       {{"ID", SetOf({{"item_0", 7u}, {"item_1", 8u}})}, {"Counter", SetOf({{"item_0", 1u}, {"item_1", 2u}})}},
       [](Ops &op, Out &o) { return op.objects.EnumObjsWithCounters(5, 4, true, &o.ids, &o.counters); },
       {"ids=7,8", "counters=1,2"}, {"ids=", "counters="}},
      {"GetTableData", 58, kLogon, {U("Table", 5), U("SiteID", 1)}, {{"Data", SetOf({{"D", 1u}})}},
       [](Ops &op, Out &o) { return op.objects.GetTableData(5, 1, &o.set); }, {"set=D:u=1"}},
      {"GetGenValue", 24, kLogon, {U("Table", 5), "Key:w=K"}, {{"Data", 12u}},
       [](Ops &op, Out &o) { return op.objects.GetGenValue(5, "K", &o.u[0]); }, {"u0=12"}},
      {"CommitUpdate", 56, kLogon, kBatchRequest, {},
       [](Ops &op, Out &) { return op.objects.CommitUpdate(OneOfEach()); }, {}},
      {"Export", 62, kLogon, {W("Path", "out.xml")}, {}, [](Ops &op, Out &) { return op.objects.Export("out.xml"); }, {}},
      {"Import", 60, kLogon, {W("Path", "in.xml")}, {}, [](Ops &op, Out &) { return op.objects.Import("in.xml"); }, {}},
      {"CreateObj, device form", 3, kLogon,
       {U("Table", 21), W("HWID", "hw"), U("Config", 6), W("Name", "n"), U("SiteID", 2), W("Data", "d"),
        U("NewObjID", 40)},
       Join(kCreateReply, Vals{{"NewObjID", 42u}}),
       [](Ops &op, Out &o) { return op.objects.CreateDevice("hw", 6, o.input, CreateOptions().Id(40), &o.u[0], &o.audit); },
       Join(kCreated, {"u0=42"}), Join(kCreatedBare, {"u0=40"})},
      {"UpdateObj, device form", 5, kLogon,
       Join({U("ID", 9), U("Table", 21), W("HWID", "hw"), U("Config", 6)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.objects.UpdateDevice(9, "hw", 6, o.input, &o.audit); }, kModified,
       kModifiedBare},
      {"FindObj", 21, kLogon, {U("Table", 5), W("Name", "n")}, {{"ID", 7u}},
       [](Ops &op, Out &o) { return op.objects.FindObj(5, "n", &o.u[0]); }, {"u0=7"}},
      {"FindObj, device form", 21, kLogon, {U("Table", 21), W("HWID", "hw"), U("Config", 6)}, {{"ID", 7u}},
       [](Ops &op, Out &o) { return op.objects.FindDevice("hw", 6, &o.u[0]); }, {"u0=7"}},
      {"GetObjByName", 26, kLogon, {W("Name", "n"), U("SiteID", 1), U("Table", 5), U("Lock", 1)},
       {{"ID", 7u}, {"Data", u"x"}, {"Flags", 3u}},
       [](Ops &op, Out &o) {
         // The three outputs take the reply's ID, Data and Flags in that order; Lock sends Lock 1.
         return op.objects.GetObjByName(5, 1, "n", GetOptions().Lock(), &o.u[0], &o.t[0], &o.u[1]);
       },
       {"u0=7", "t0=x", "u1=3"}},
      {"SetObjFlags", 32, kLogon, {U("ID", 7), U("Flags", 3)}, {},
       [](Ops &op, Out &) { return op.objects.SetObjFlags(7, 3); }, {}},
      {"ObjCmd40", 40, kLogon, {U("ID", 7)}, {}, [](Ops &op, Out &) { return op.objects.ObjCmd40(7); }, {}},
      {"TableCmd50", 50, kLogon, {U("Table", 5)}, {}, [](Ops &op, Out &) { return op.objects.TableCmd50(5); }, {}},
      {"TableCmd52", 52, kLogon, {U("Table", 5)}, {}, [](Ops &op, Out &) { return op.objects.TableCmd52(5); }, {}},
      {"GetTableCounter", 54, kLogon, {U("Table", 5)}, {{"Counter", 12u}},
       [](Ops &op, Out &o) { return op.objects.GetTableCounter(5, &o.u[0]); }, {"u0=12"}},
      {"GetObjAudit", 138, kLogon, {U("ID", 7)},
       {{"AdminCreate", u"a"}, {"AdminLastMod", u"b"}, {"TimeCreate", 1u}, {"TimeLastMod", 2u}},
       [](Ops &op, Out &o) { return op.objects.GetObjAudit(7, &o.audit); },
       {"audit.AdminCreate=a", "audit.AdminLastMod=b", "audit.TimeCreate=1", "audit.TimeLastMod=2"}},
      {"TableCmd140", 140, kLogon, {U("Table", 5)}, {}, [](Ops &op, Out &) { return op.objects.TableCmd140(5); },
       {}},
      {"ChangePriority", 667, kLogon, {U("Table", 5), U("SiteID", 1), U("ID", 7), U("IncPriorty", 2), U("AffctdID", 8)},
       {{"Ret", 1u}}, [](Ops &op, Out &o) { return op.objects.ChangePriority(5, 7, {1, 2, 8}, &o.u[0]); }, {"u0=1"}},
      {"GetChangeLog", 113, kLogon, {U("LastID", 4), U("NoOfEntries", 10)},
       {{"NoOfEntries", 2u},
        {"Entries", SetOf({{"Entry0001", ChangeEntry(5)}, {"Entry0002", SetOf({{"ID", u"6"}, {"Time", u"7"}})}})}},
       [](Ops &op, Out &o) { return op.objects.GetChangeLog(4, 10, &o.changes); },
       {"changes.LastID=6", "changes.NoOfEntries=2", std::string("changes=") + kChange5 + ";6/0/0/0//0/0/7///"},
       {"changes.LastID=4", "changes="}},
      {"GetChangeLogEntry", 115, kLogon, {U("ID", 5)}, {{"Data", ChangeEntry(5)}},
       [](Ops &op, Out &o) { return op.objects.GetChangeLogEntry(5, &o.change); },
       {std::string("change=") + kChange5}},
      {"GetMessageLog", 144, kLogon, {U("LastID", 4), U("NoOfEntries", 10)},
       {{"NoOfEntries", 1u},
        {"Entries", SetOf({{"Msg1", SetOf({{"ID", 3u}, {"FromUser", u"ann"}, {"ToUser", u"bob"},
                                           {"Data", u"hi"}, {"Time", 9u}})}})}},
       [](Ops &op, Out &o) { return op.objects.GetMessageLog(4, 10, &o.messages); },
       {"messages.LastID=3", "messages.NoOfEntries=1", "messages=3/ann/bob/hi/9"},
       {"messages.LastID=4", "messages="}},
      {"GetAdminSessions", 117, kLogon, {U("SiteID", 1)},
       {{"AdminEntries",
         SetOf({{"A1", SetOf({{"ID", 4u}, {"UserID", 7u}, {"SiteID", 1u}, {"Time", u"1700000000123"}, {"IP", 16777343u},
                              {"State", 1u}, {"ComputerName", u"pc"}, {"BackupID", 0u}})}})}},
       [](Ops &op, Out &o) { return op.objects.GetAdminSessions(1, &o.sessions); },
       {"sessions=4/7/1/1700000000123/16777343/1/pc/0"}, {"sessions="}},

      // ---- objects kept per site ----
      {"GetSiteObj", 146, kLogon, {U("ID", 7), U("SiteID", 3), U("Lock", 1), U("Table", 43), U("ObjExtraInfo", 0)},
       kObjectReply, [](Ops &op, Out &o) { return op.siteObjs.GetSiteObj(3, 7, GetOptions().Lock(), &o.obj); },
       ObjectRead("obj", true)},
      {"CreateSiteObj", 148, kLogon,
       {U("Table", 43), U("Unlock", 0), U("SiteID", 2), U("NewObjID", 9), W("Name", "n"), W("Data", "d"),
        U("Flags", 4), W("AdminCreate", "ac"), W("AdminLastMod", "am"), U("TimeCreate", 10), U("TimeLastMod", 11)},
       kCreateReply,
       [](Ops &op, Out &o) { return op.siteObjs.CreateSiteObj(o.input, CreateOptions().Id(9).KeepLocked(), &o.audit); },
       kCreated, kCreatedBare},
      {"UpdateSiteObj", 150, kLogon, Join({U("ID", 9), U("Unlock", 0)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.siteObjs.UpdateSiteObj(9, o.input, UpdateOptions().KeepLocked(), &o.audit); },
       kModified, kModifiedBare},
      {"UpdateSiteObj, unlocking", 150, kLogon, Join({U("ID", 9)}, kObjectWithAudit), kModifyReply,
       [](Ops &op, Out &o) { return op.siteObjs.UpdateSiteObj(9, o.input, {}, &o.audit); }, kModified, kModifiedBare},
      {"SiteObjExists", 152, kLogon, {U("SiteID", 1), U("ID", 9)}, {{"Found", 0u}},
       [](Ops &op, Out &o) { return op.siteObjs.SiteObjExists(1, 9, &o.flag); }, {"flag=0"}},
      {"LockSiteObj", 160, kLogon, {U("ID", 9), U("SiteID", 1)}, {},
       [](Ops &op, Out &) { return op.siteObjs.LockSiteObj(1, 9); }, {}},
      {"UnlockSiteObj", 154, kLogon, {U("ID", 9), U("SiteID", 1)}, {},
       [](Ops &op, Out &) { return op.siteObjs.UnlockSiteObj(1, 9); }, {}},
      {"GetSiteObjLockOwner", 156, kLogon, {U("ID", 9), U("SiteID", 1)}, {{"LockOwner", u"bob"}},
       [](Ops &op, Out &o) { return op.siteObjs.GetSiteObjLockOwner(1, 9, &o.t[0]); }, {"t0=bob"}},
      {"IsSiteObjLocked", 158, kLogon, {U("ID", 9), U("SiteID", 1)}, {},
       [](Ops &op, Out &o) { return op.siteObjs.IsSiteObjLocked(1, 9, &o.flag); }, {"flag=0"}, {"flag=0"}},

      // ---- published objects ----
      {"CreatePubObj", 42, kLogon,
       Join({U("ParentID", 31), U("PubType", 3), U("Previous", 32), U("IconID", 33), U("NewObjID", 40)}, kObject),
       Join(kCreateReply, Vals{{"NewObjID", 41u}}),
       [](Ops &op, Out &o) { return op.pub.CreatePubObj(3, o.pubInput, CreateOptions().Id(40), &o.u[0], &o.audit); },
       Join(kCreated, {"u0=41"}), Join(kCreatedBare, {"u0=40"})},
      {"GetPubObj, locked", 46, kLogon, {U("ID", 9), U("Lock", 1), U("DoNotGetData", 0), U("ObjExtraInfo", 0)},
       Join(kObjectReply, Vals{{"ParentID", 1u}, {"Previous", 2u}, {"IconID", 3u}}),
       [](Ops &op, Out &o) { return op.pub.GetPubObj(9, GetOptions().Lock(), &o.pub); },
       Join(ObjectRead("pub", false), {"pub.ParentID=1", "pub.Previous=2", "pub.IconID=3"})},
      {"GetPubObj, locked without data", 46, kLogon,
       {U("ID", 9), U("Lock", 1), U("DoNotGetData", 1), U("ObjExtraInfo", 0)}, {{"ParentID", 1u}},
       [](Ops &op, Out &o) { return op.pub.GetPubObj(9, GetOptions().Lock().WithoutData(), &o.pub); },
       {"pub.ParentID=1"}},
      {"EnumPubObjs", 48, kLogon, {U("ParentID", 1)}, {{"ID", SetOf({{"item_0", 7u}})}},
       [](Ops &op, Out &o) { return op.pub.EnumPubObjs(1, &o.ids); }, {"ids=7"}, {"ids="}},
      {"UpdatePubObj", 44, kLogon, Join({U("ID", 9), U("IconID", 33), U("Unlock", 0)}, kObjectWithAudit),
       kModifyReply,
       [](Ops &op, Out &o) { return op.pub.UpdatePubObj(9, o.pubInput, UpdateOptions().KeepLocked(), &o.audit); },
       kModified, kModifiedBare},
      {"UpdatePubObj, unlocking", 44, kLogon, Join({U("ID", 9), U("IconID", 33), U("Unlock", 1)}, kObjectWithAudit),
       kModifyReply, [](Ops &op, Out &o) { return op.pub.UpdatePubObj(9, o.pubInput, {}, &o.audit); }, kModified,
       kModifiedBare},
      {"LockPubObj", 109, kLogon, {U("ID", 9), U("PubLockType", 2)}, {},
       [](Ops &op, Out &) { return op.pub.LockPubObj(9, 2); }, {}},
      {"UnlockPubObj", 111, kLogon, {U("ID", 9), U("PubLockType", 2)}, {},
       [](Ops &op, Out &) { return op.pub.UnlockPubObj(9, 2); }, {}},
      {"MovePubObj", 124, kLogon,
       {U("MoveID", 1), U("DragFolderID", 2), U("DragPrevID", 3), U("DragNextID", 4), U("DropFolderID", 5),
        U("DropPrevID", 6), U("DropNextID", 7)},
       {}, [](Ops &op, Out &) { return op.pub.MovePubObj({1, 2, 3, 4, 5, 6, 7}); }, {}},
      {"PlacePubObj", 134, kLogon, {U("ID", 9), U("ParentID", 1), U("Previous", 2), U("DragNextID", 3)}, {},
       [](Ops &op, Out &) { return op.pub.PlacePubObj({9, 1, 2, 3}); }, {}},
      {"CheckPubFolder", 142, kLogon, {U("ParentID", 1)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.pub.CheckPubFolder(1, &o.u[0]); }, {"u0=1"}},

      // ---- icons, administrators, devices ----
      {"IsIconAlreadyThere", 67, kLogon, {W("MD5", "abc")}, {{"IconID", 7u}},
       [](Ops &op, Out &o) { return op.icons.IsIconAlreadyThere("abc", &o.u[0]); }, {"u0=7"}},
      {"CreateIcon", 69, kLogon, {"Data:b=3"}, {{"NewObjID", 7u}},
       [](Ops &op, Out &o) { return op.icons.CreateIcon({1, 2, 3}, &o.u[0]); }, {"u0=7"}},
      {"EnumIcons", 71, kLogon, {}, {{"ID", SetOf({{"item_0", 7u}})}},
       [](Ops &op, Out &o) { return op.icons.EnumIcons(&o.ids); }, {"ids=7"}, {"ids="}},
      {"GetIcon", 73, kLogon, {U("ID", 7)}, {{"MD5", u"abc"}, {"Data", std::vector<uint8_t>{4, 5}}},
       [](Ops &op, Out &o) { return op.icons.GetIcon(7, &o.icon); }, {"icon.ID=7", "icon.MD5=abc", "icon.Data=4,5"},
       {"icon.ID=7"}},
      {"DeleteIcon", 75, kLogon, {U("ID", 7)}, {}, [](Ops &op, Out &) { return op.icons.DeleteIcon(7); }, {}},
      {"EnumAdminObjs", 84, kLogon, {}, {{"ID", SetOf({{"item_0", 7u}})}},
       [](Ops &op, Out &o) { return op.icons.EnumAdminObjs(&o.ids); }, {"ids=7"}, {"ids="}},
      {"GetAdminObj", 86, kLogon, {U("ID", 7), U("Lock", 1), U("ObjExtraInfo", 0)},
       Join(kObjectReply, Vals{{"SID", u"S-1-5-7"}}),
       [](Ops &op, Out &o) { return op.icons.GetAdminObj(7, GetOptions().Lock(), &o.admin); },
       Join(ObjectRead("admin", true), {"admin.SID=S-1-5-7"})},
      {"CreateAdminObj", 88, kLogon, {W("User", "n"), W("SID", "S-1-5-9"), W("Data", "d"), U("NewObjID", 40)},
       Join(kCreateReply, Vals{{"NewObjID", 41u}}),
       [](Ops &op, Out &o) { return op.icons.CreateAdminObj(o.adminInput, CreateOptions().Id(40), &o.u[0], &o.audit); },
       Join(kCreated, {"u0=41"}), Join(kCreatedBare, {"u0=40"})},
      {"UpdateAdminObj", 90, kLogon, {U("ID", 9), W("User", "n"), W("SID", "S-1-5-9"), W("Data", "d")}, kModifyReply,
       [](Ops &op, Out &o) { return op.icons.UpdateAdminObj(9, o.adminInput, &o.audit); }, kModified, kModifiedBare},
      {"AddDevice", 80, kLogon,
       {W("HWID", "hw"), U("Config", 2), U("Type", 3), W("Name", "n"), U("ParentID", 1), U("State", 5)},
       {{"State", 4u}, {"ID", 7u}},
       [](Ops &op, Out &o) { return op.icons.AddDevice(InputDevice(), &o.u[0], &o.u[1]); }, {"u0=4", "u1=7"}},
      {"EnumDevices", 136, kLogon, {U("ShowUnmanaged", 1)}, {{"ID", SetOf({{"item_0", 7u}})}},
       [](Ops &op, Out &o) { return op.icons.EnumDevices(true, &o.ids); }, {"ids=7"}, {"ids="}},

      // ---- sites and backups, files ----
      {"SiteCmd102", 102, kLogon, {U("ID", 1), U("BackupID", 2)}, {},
       [](Ops &op, Out &) { return op.sites.SiteCmd102(1, 2); }, {}},
      {"SiteCmd104", 104, kLogon, {U("ID", 1)}, {}, [](Ops &op, Out &) { return op.sites.SiteCmd104(1); }, {}},
      {"SiteCmd126", 126, kLogon, {U("SiteID", 1), W("SiteName", "s"), W("BackupIDs", "2;3;"), W("BackupNames", "b;c;")},
       {{"Ret", 1u}}, [](Ops &op, Out &o) { return op.sites.SiteCmd126(1, "s", "2;3;", "b;c;", &o.u[0]); },
       {"u0=1"}},
      {"IsSiteInUse", 128, kLogon, {U("SiteID", 1)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.sites.IsSiteInUse(1, &o.u[0]); }, {"u0=1"}},
      {"SiteCmd130", 130, kLogon, {U("BackupID", 2)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.sites.SiteCmd130(2, &o.u[0]); }, {"u0=1"}},
      {"SiteCmd631", 631, kLogon, {U("SiteID", 1)}, {}, [](Ops &op, Out &) { return op.sites.SiteCmd631(1); }, {}},
      {"CheckFiles", 98, kLogon, {U("ID", 1), W("Location", "/x")}, {{"FilesPres", 1u}},
       [](Ops &op, Out &o) { return op.sites.CheckFiles(1, "/x", &o.u[0]); }, {"u0=1"}},
      {"ObjCmd100", 100, kLogon, {U("ID", 1)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.sites.ObjCmd100(1, &o.u[0]); }, {"u0=1"}},

      // ---- VDI: a copy of the caller's set plus one value ----
      {"VdiGetGuestOsListInfo", 400, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"ErrCode", 0u}},
       [](Ops &op, Out &o) { return op.vdi.GetGuestOsListInfo(1, o.caller); }, {}, {}, true, kErrIncompleteReply},
      {"VdiSessCmd402", 402, kLogon, {U("Caller", 1), U("SessID", 8)}, {},
       [](Ops &op, Out &o) { return op.vdi.SessCmd402(8, o.caller); }, {}},
      {"VdiSessCmd405", 405, kLogon, {U("Caller", 1), U("SessID", 8)}, {},
       [](Ops &op, Out &o) { return op.vdi.SessCmd405(8, o.caller); }, {}},
      {"VdiStopGuestOsListInfo", 408, kLogon, {U("Caller", 1), U("SiteID", 1)}, {},
       [](Ops &op, Out &o) { return op.vdi.StopGuestOsListInfo(1, o.caller); }, {}},
      {"VdiGetNativePoolList", 410, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_POOL_LIST", SetOf({{"P", 1u}})}, {"VDI_LAST_ERROR", 3u}},
       [](Ops &op, Out &o) { return op.vdi.GetNativePoolList(1, o.caller, &o.set, &o.u[0]); },
       {"set=P:u=1", "u0=3"}},
      {"VdiGetPhysicalHostList", 412, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_PHYSICAL_HOST_LIST", SetOf({{"H", 1u}})}, {"VDI_LAST_ERROR", 3u}},
       [](Ops &op, Out &o) { return op.vdi.GetPhysicalHostList(1, o.caller, &o.set, &o.u[0]); },
       {"set=H:u=1", "u0=3"}},
      {"VdiGetFolderList", 414, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_FOLDER_LIST", SetOf({{"F", 1u}})}, {"VDI_LAST_ERROR", 3u}},
       [](Ops &op, Out &o) { return op.vdi.GetFolderList(1, o.caller, &o.set, &o.u[0]); }, {"set=F:u=1", "u0=3"}},
      {"VdiGetGuestInfo", 416, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDIGstInfo", SetOf({{"G", 1u}})}, {"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}, {"VDI_GSTAGNT_IP", 3u},
        {"VDI_PRST_ID", 4u}, {"VDI_GST_FQDN", u"g.example"}},
       [](Ops &op, Out &o) { return op.vdi.GetGuestInfo(1, o.caller, &o.guest); },
       {"guest.GstInfo=G:u=1", "guest.Result=1", "guest.LastError=2", "guest.GstAgntIP=3", "guest.PrstID=4",
        "guest.GstFQDN=g.example"}},
      {"VdiGetProviderAvailableRemotely", 418, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_TYPE", 2u}, {"VDI_UNAPPROVED_VERSION", u"7.1"}},
       [](Ops &op, Out &o) { return op.vdi.GetProviderAvailableRemotely(1, o.caller, &o.u[0], &o.t[0]); },
       {"u0=2", "t0=7.1"}},
      {"VdiIsValidCloneFolder", 420, kLogon, {U("Caller", 1), U("SiteID", 1)},
       {{"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.IsValidCloneFolder(1, o.caller, &o.u[0], &o.u[1]); }, {"u0=1", "u1=2"}},
      {"VdiControlGuest", 422, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.ControlGuest(1, o.caller, &o.u[0], &o.u[1]); }, {"u0=1", "u1=2"}},
      {"VdiConvertGuest", 424, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"VDI_RESULT", 1u}, {"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.ConvertGuest(1, o.caller, &o.u[0], &o.u[1]); }, {"u0=1", "u1=2"}},
      {"VdiCheckCredentials", 426, kLogon, {U("Caller", 1), U("SiteID", 1)}, {{"VDI_LAST_ERROR", 2u}},
       [](Ops &op, Out &o) { return op.vdi.CheckCredentials(1, o.caller, &o.u[0]); }, {"u0=2"}},

      // ---- VDI guests and templates ----
      {"IsGuestAgentAlive", 500, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestAgentAlive(kGuest, &o.u[0]); }, {"u0=1"}},
      {"IsGuestAvailableForTemplateConversion", 502, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")},
       {{"DBSucc", 1u}, {"Ret", 2u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestAvailableForTemplateConversion(kGuest, &o.u[0], &o.u[1]); },
       {"u0=1", "u1=2"}},
      {"IsGuestInDB, by guest", 504, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")},
       {{"State", 3u}, {"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestInDb(kGuest, &o.u[0], &o.u[1]); }, {"u0=3", "u1=1"}},
      {"IsGuestInDB, by persistent guest", 504, kLogon, {U("SiteID", 1), U("PrstID", 6)}, {{"State", 3u}, {"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestInDb(1, 6, &o.u[1]); }, {"u1=1"}},
      {"IsGuestNameInUse", 506, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstName", "name")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsGuestNameInUse(1, 2, "name", &o.u[0]); }, {"u0=1"}},
      {"IsTemplateInMaintenanceModeByGuestId", 508, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")},
       {{"DBSucc", 1u}, {"Ret", 2u}},
       [](Ops &op, Out &o) { return op.guests.IsTemplateInMaintenanceModeByGuestId(kGuest, &o.u[0], &o.u[1]); },
       {"u0=1", "u1=2"}},
      {"FindByGuestId", 510, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")}, {{"PrstID", 6u}},
       [](Ops &op, Out &o) { return op.guests.FindByGuestId(kGuest, &o.u[0]); }, {"u0=6"}},
      {"GetCreatedGuests", 512, kLogon, {U("SiteID", 1), U("HstID", 2), U("NeedGstIDs", 1), U("TmpltID", 3)},
       {{"ArrPrstIDs", SetOf({{"ArrPrstIDs0001", SetOf({{"ArrPrstIDs", 6u}})},
                              {"ArrPrstIDs0002", SetOf({{"ArrPrstIDs", 7u}})}})},
        {"ArrGstIDs", u"g-1;g-2;"},
        {"DBSucc", 1u}},
       [](Ops &op, Out &o) { return op.guests.GetCreatedGuests({1, 2, 3, true}, &o.created); },
       {"created.ArrPrstIDs=6,7", "created.ArrGstIDs=g-1|g-2", "created.DBSucc=1"},
       {"created.ArrPrstIDs=", "created.ArrGstIDs="}},
      {"GetCreatedGuests without guest ids", 512, kLogon,
       {U("SiteID", 1), U("HstID", 2), U("NeedGstIDs", 0), U("TmpltID", 3)},
       {{"ArrPrstIDs", SetOf({{"ArrPrstIDs0001", SetOf({{"ArrPrstIDs", 6u}})}})}, {"ArrGstIDs", u"g-1;"}},
       [](Ops &op, Out &o) { return op.guests.GetCreatedGuests({1, 2, 3, false}, &o.created); },
       {"created.ArrPrstIDs=6"}, {"created.ArrPrstIDs="}},
      {"GetAllInfo", 514, kLogon, {U("SiteID", 1), U("PrstID", 6)}, {{"DBSucc", 1u}, {"PrstGstInfo", SetOf({{"I", 1u}})}},
       [](Ops &op, Out &o) { return op.guests.GetAllInfo(1, 6, &o.u[0], &o.set); }, {"u0=1", "set=I:u=1"}, {"u0=0"}},
      {"GetAgentVersion", 518, kLogon, {U("SiteID", 1), U("HstID", 2), W("GstID", "g-1")}, {{"AgntVer", u"7.2"}},
       [](Ops &op, Out &o) { return op.guests.GetAgentVersion(kGuest, &o.t[0]); }, {"t0=7.2"}},
      {"IsAnyCloneInProgress", 520, kLogon, {U("SiteID", 1), U("TmpltID", 3)}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.IsAnyCloneInProgress(1, 3, &o.u[0]); }, {"u0=1"}},
      {"GetTemplateId", 522, kLogon, {U("SiteID", 1), U("PrstID", 6)}, {{"AgntVer", 3u}, {"DBSucc", 1u}},
       [](Ops &op, Out &o) { return op.guests.GetTemplateId(1, 6, &o.u[0], &o.u[1]); }, {"u0=3", "u1=1"}},
      {"ClearGuestAgentVersion", 524, kLogon, {U("HstID", 2), U("SiteID", 1), W("GstID", "g-1")}, {{"Ret", 1u}},
       [](Ops &op, Out &o) { return op.guests.ClearGuestAgentVersion(kGuest, &o.u[0]); }, {"u0=1"}},
      {"GetPersistentUsers", 627, kLogon, {U("SiteID", 1)},
       {{"Data", SetOf({{"PersUser0001", SetOf({{"Name", u"x"}})}})}, {"ID", u"4;5;"}},
       [](Ops &op, Out &o) { return op.guests.GetPersistentUsers(1, &o.ids); }, {"ids=4,5"}, {"ids="}},
      {"DeletePersistentUsers", 629, kLogon,
       {U("SiteID", 1), "ID:set", "ID/ID0001:set", U("ID/ID0001/ID", 4), "ID/ID0002:set", U("ID/ID0002/ID", 5)}, {},
       [](Ops &op, Out &) { return op.guests.DeletePersistentUsers(1, {4, 5}); }, {}},
      {"GetGuestsUpdateNeeded", 642, kLogon, {U("SiteID", 1), W("AgntVer", "7.2")}, {{"Data", SetOf({{"D", 1u}})}},
       [](Ops &op, Out &o) { return op.guests.GetGuestsUpdateNeeded(1, "7.2", &o.set); }, {"set=D:u=1"}},
  };
  // A fresh vector on each call, so a test may move rows out of it without touching another test's
  // table.
  return rows;
}

class CatalogueWire : public ::testing::Test {
 protected:
  // Declared before the peer, so the trust pin and the library's start-up come before the peer is
  // constructed; members are destroyed in reverse order.
  cattest::PinnedRegistry m_registry;
  // Each test gets its own peer, scripts and recorded frames.
  CataloguePeer m_peer;
};

}  // namespace

TEST_F(CatalogueWire, EveryRowSendsItsRequestAndReadsOnlyWhatAGoodReplyHolds) {
  Session s;
  // Open logs on and forgets the logon frame, so the first recorded frame is a row's request.
  ASSERT_TRUE(cattest::Open(s, m_peer));
  Ops op(s);
  // Rows() returns a temporary that the range-for keeps alive for the whole loop; the scripts
  // below capture row by reference and are only called while it runs.
  for (const Row &row : Rows()) {
    SCOPED_TRACE(row.name);
    // A full reply: every listed value is read.
    m_peer.On(row.command, [&row](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      Fill(r, row.reply);
      return r;
    });
    // Forget comes after the script is set and before the call, so frames[0] is this row's
    // request.
    m_peer.Forget();
    Out full;
    const Status ok = row.run(op, full);
    EXPECT_TRUE(ok) << ok.code() << ": " << ok.message();
    // WaitFrames covers the rows whose call returns without a reply, possibly before the peer has
    // recorded the frame.
    const auto frames = m_peer.WaitFrames(1);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(row.command, frames[0].command);
    // flags & 3 keeps the low two bits; both must be set.
    EXPECT_EQ(3, frames[0].flags & 3) << "compressed, with a request id";
    // Any missing, extra or differently typed key fails here, e.g. a number sent as text prints
    // "ID:w=7" rather than "ID:u=7".
    ExpectLines(row.request, cattest::Lines(frames[0].set), "request");
    // Every slot that changed, inputs included, must be listed in read; no row lists an input
    // slot, so any write to an input fails.
    ExpectLines(row.read, Changed(full), "read back");
    // A row that awaited a reply would have failed, after 30 s, for want of one.
    if (!row.awaitsReply) continue;

    // A good reply without the values leaves the outputs alone (or fails
    // for want of the value its result is).
    m_peer.On(row.command, [](const CPropertySetPtr &) { return Result(0); });
    // A fresh Out for each phase, so writes from the full reply cannot mask those of this one.
    Out bare;
    // bareReplyFails is 0 for most rows, so success is expected; the three rows set to
    // kErrIncompleteReply expect that code.
    EXPECT_EQ(row.bareReplyFails, row.run(op, bare).code());
    // A failing row must write nothing; a succeeding one writes exactly afterBare.
    ExpectLines(row.bareReplyFails ? std::vector<std::string>{} : row.afterBare, Changed(bare),
                "after a bare reply");

    // Nothing is read from a failed reply, though it holds the values; the
    // failure carries the service's code and a record.
    m_peer.On(row.command, [&row](const CPropertySetPtr &) {
      // A refused result (9) that still holds every reply value, so a row that read values before
      // checking the result would show changes.
      CPropertySetPtr r = Result(9);
      Fill(r, row.reply);
      return r;
    });
    Out failed;
    const Status refused = row.run(op, failed);
    EXPECT_EQ(9, refused.code());
    // errorXml holds the failure record; it must contain a RootXML element.
    EXPECT_NE(std::string::npos, refused.errorXml().find("RootXML"))
        << "a record for every failure";
    ExpectLines({}, Changed(failed), "after a failed reply");
  }
}

// A logon the service refuses leaves a session without one: rows that need
// it fail with kErrNotLoggedOn and send nothing; the others go for the wire
// (which is gone with the refused logon, so they fail otherwise).
TEST_F(CatalogueWire, RowsThatNeedALogonSendNothingWithoutOne) {
  // Every logon the peer sees is refused with 2, so Connect fails with that code and the session
  // stays without a logon.
  m_peer.On(qz::REMOTESETT_CMD_LOGON, [](const CPropertySetPtr &) { return Result(2); });
  Session s;
  ASSERT_EQ(2, s.Connect(m_peer.Server(), "admin", "wrong").code());
  // The refused logon frame is dropped, so any frame recorded later would have come from a row.
  m_peer.Forget();
  Ops op(s);
  for (const Row &row : Rows()) {
    SCOPED_TRACE(row.name);
    // A fresh Out per row, so the check below sees any write by a failing call.
    Out out;
    const Status status = row.run(op, out);
    EXPECT_FALSE(status);
    if (row.needsLogon) {
      EXPECT_EQ(kErrNotLoggedOn, status.code());
      // The message names the logon command the operation lacks.
      EXPECT_NE(std::string::npos, status.message().find("REMOTESETT_CMD_LOGON"))
          << status.message();
    } else {
      // The two kNoLogon rows fail on the closed connection instead, with some other code.
      EXPECT_NE(kErrNotLoggedOn, status.code()) << "this row needs no logon";
    }
    ExpectLines({}, Changed(out), "outputs");
  }
  // No row's frame reached the peer: the logon rows stop in the library, and the others have no
  // connection to send on.
  EXPECT_TRUE(m_peer.Frames().empty());
}

// Every row waits the default 30 s: an answer 2.5 s late (later than the
// 2 s of the logoff) still counts. Rows run side by side, each on its own
// session, so the whole table costs one wait.
TEST_F(CatalogueWire, EveryRowStillTakesAnAnswerThatComesLate) {
  // The peer holds each answer back 2.5 s; logon and logoff answers go out at once.
  m_peer.Delay(std::chrono::milliseconds(2500));
  std::vector<Row> rows;
  // Only rows that await a reply, moved out of the temporary table.
  for (Row &row : Rows())
    if (row.awaitsReply) rows.push_back(std::move(row));
  for (const Row &row : rows)
    m_peer.On(row.command, [](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      r->SetUInt32("ErrCode", 0);  // the guest-OS list's own code
      r->SetUInt32("Ret", 1);      // the user properties' result
      return r;
    });

  // -1 marks a thread whose Connect failed, 0 a failed call, 1 success; each thread writes only
  // its own index, so no lock is needed, and join orders the writes before the checks.
  std::vector<int> outcome(rows.size(), -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < rows.size(); ++i) {
    threads.emplace_back([&, i] {
      // A session per thread: the calls wait side by side, so the table costs about one 2.5 s
      // delay rather than one per row.
      Session s;
      // The peer's default logon script accepts any name and password.
      if (!s.Connect(m_peer.Server(), "a", "b")) return;
      Ops op(s);
      Out out;
      // Success means the call outlasted the 2.5 s delay and took the answer; the outputs are not
      // checked here.
      outcome[i] = rows[i].run(op, out) ? 1 : 0;
    });
  }
  for (std::thread &t : threads) t.join();
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(1, outcome[i]) << rows[i].name;
}
