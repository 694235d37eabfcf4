// Objects, administrators, published objects, icons and locks through the
// command processor.
#include <functional>

#include "ProcessorFixture.h"

namespace qzsettd_test {
namespace {

// Both sessions log on before every test.
class ObjectTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
    ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  }
};

TEST_F(ObjectTest, CreateGetUpdateDeleteKeepAudit) {
  // A NewObjID of 0xFFFFFFFF leaves the id to the service, which gives the first object in table 5
  // id 1. The non-ASCII name checks that text survives the round trip.
  qzsettd::CommandResult created = Run(m_alice, 3,
                                       Req()
                                           .U("Table", 5)
                                           .U("Unlock", 1)
                                           .U("SiteID", 2)
                                           .T("Name", "Überserver")
                                           .T("Data", "<RootXML><A/></RootXML>")
                                           .U("Flags", 9)
                                           .U("NewObjID", 0xFFFFFFFF));
  ASSERT_EQ(ErrCode(created.reply), 0u) << ErrMsg(created.reply);
  const uint32_t id = U32(created.reply, "NewObjID");
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(Text(created.reply, "AdminCreate"), "alice");
  EXPECT_NE(U32(created.reply, "TimeCreate"), 0u);
  // One successful create yields exactly one change, carrying the object's site, table and id.
  ASSERT_EQ(created.changes.size(), 1u);
  EXPECT_EQ(created.changes[0].action, qzsettd::kActionCreated);
  EXPECT_EQ(created.changes[0].siteId, 2u);
  EXPECT_EQ(created.changes[0].table, 5u);
  EXPECT_EQ(created.changes[0].id, id);

  // With ObjExtraInfo, the reply also carries the audit fields.
  CPropertySetPtr got =
      Call(m_bob, 9, Req().U("Table", 5).U("ID", id).U("Lock", 0).U("ObjExtraInfo", 1));
  ASSERT_EQ(ErrCode(got), 0u);
  EXPECT_EQ(Text(got, "Name"), "Überserver");
  EXPECT_EQ(Text(got, "Data"), "<RootXML><A/></RootXML>");
  EXPECT_EQ(U32(got, "SiteID"), 2u);
  EXPECT_EQ(U32(got, "Flags"), 9u);
  EXPECT_EQ(Text(got, "AdminCreate"), "alice");
  EXPECT_EQ(Text(got, "AdminLastMod"), "alice");

  // Bob's update also sends a forged creator and creation time. These must be ignored, while
  // AdminLastMod becomes the updating user.
  qzsettd::CommandResult updated = Run(m_bob, 5,
                                       Req()
                                           .U("ID", id)
                                           .U("Table", 5)
                                           .U("SiteID", 2)
                                           .T("Name", "renamed")
                                           .T("Data", "<RootXML/>")
                                           .U("Flags", 0)
                                           .T("AdminCreate", "forged")
                                           .U("TimeCreate", 1));
  ASSERT_EQ(ErrCode(updated.reply), 0u) << ErrMsg(updated.reply);
  EXPECT_EQ(Text(updated.reply, "AdminLastMod"), "bob");
  ASSERT_EQ(updated.changes.size(), 1u);
  EXPECT_EQ(updated.changes[0].action, qzsettd::kActionUpdated);

  got = Call(m_alice, 9, Req().U("Table", 5).U("ID", id));
  EXPECT_EQ(Text(got, "Name"), "renamed");
  EXPECT_EQ(Text(got, "AdminCreate"), "alice") << "a client cannot rewrite the creation audit";
  EXPECT_EQ(Text(got, "AdminLastMod"), "bob");
  // GE rather than GT, because create and update can fall within the same second.
  EXPECT_GE(U32(got, "TimeLastMod"), U32(got, "TimeCreate"));

  // A wanted id that is taken is refused; a free one is used.
  EXPECT_EQ(
      ErrCode(Call(m_alice, 3,
                   Req().U("Table", 5).U("NewObjID", id).T("Name", "x").T("Data", "<RootXML/>"))),
      7u);
  // A free wanted id is used as given, even far past the next free one.
  CPropertySetPtr wanted = Call(
      m_alice, 3, Req().U("Table", 5).U("NewObjID", 40).T("Name", "x").T("Data", "<RootXML/>"));
  EXPECT_EQ(U32(wanted, "NewObjID"), 40u);

  // After the delete, both a read and a second delete report 5.
  qzsettd::CommandResult deleted = Run(m_alice, 7, Req().U("ID", id).U("Table", 5));
  ASSERT_EQ(ErrCode(deleted.reply), 0u);
  ASSERT_EQ(deleted.changes.size(), 1u);
  EXPECT_EQ(deleted.changes[0].action, qzsettd::kActionDeleted);
  EXPECT_EQ(ErrCode(Call(m_alice, 9, Req().U("Table", 5).U("ID", id))), 5u);
  EXPECT_EQ(ErrCode(Call(m_alice, 7, Req().U("ID", id).U("Table", 5))), 5u);
}

TEST_F(ObjectTest, MissingKeysAreBadRequests) {
  // Missing Table gives 4, as does missing ID or a Table sent as text instead of a number.
  EXPECT_EQ(ErrCode(Call(m_alice, 9, Req().U("ID", 1))), 4u);
  EXPECT_EQ(ErrCode(Call(m_alice, 3, Req().T("Name", "no table"))), 4u);
  EXPECT_EQ(ErrCode(Call(m_alice, 7, Req().T("Table", "five").U("ID", 1))), 4u);
  // A failed command announces nothing.
  EXPECT_TRUE(Run(m_alice, 3, Req().U("Table", 31).T("Name", "icon")).changes.empty());
}

TEST_F(ObjectTest, LocksOfAnotherSessionBlockLockUpdateDelete) {
  // Command 35 locks. A second lock by the owning session succeeds.
  const uint32_t id = Create(m_alice, 5, "shared");
  ASSERT_EQ(ErrCode(Call(m_alice, 35, Req().U("ID", id).U("Table", 5))), 0u);
  EXPECT_EQ(ErrCode(Call(m_alice, 35, Req().U("ID", id).U("Table", 5))), 0u) << "relocking is fine";

  // Each of these from bob hits alice's lock: a lock, an update, a delete, a read that asks for a
  // lock, and commands 19 and 13.
  const CPropertySetPtr blocked[] = {
      Call(m_bob, 35, Req().U("ID", id).U("Table", 5)),
      Call(m_bob, 5, Req().U("ID", id).U("Table", 5).T("Name", "mine")),
      Call(m_bob, 7, Req().U("ID", id).U("Table", 5)),
      Call(m_bob, 9, Req().U("ID", id).U("Table", 5).U("Lock", 1)),
      Call(m_bob, 19, Req().U("ID", id).U("Table", 5)),
      Call(m_bob, 13, Req().U("ID", id).U("Table", 5)),
  };
  // Every refusal is 6, and it names the owner both in the message and in ErrInfo's LockOwner.
  for (const CPropertySetPtr &r : blocked) {
    EXPECT_EQ(ErrCode(r), 6u);
    EXPECT_NE(ErrMsg(r).find("alice"), std::string::npos) << ErrMsg(r);
    EXPECT_EQ(Text(Nested(Nested(r, "Result"), "ErrInfo"), "LockOwner"), "alice");
  }
  // A plain read still works; the owner sees no foreign lock.
  EXPECT_EQ(ErrCode(Call(m_bob, 9, Req().U("ID", id).U("Table", 5))), 0u);
  EXPECT_EQ(ErrCode(Call(m_alice, 13, Req().U("ID", id).U("Table", 5))), 0u);
  // Command 11 reports the current lock owner to any session.
  CPropertySetPtr owner = Call(m_bob, 11, Req().U("ID", id).U("Table", 5));
  EXPECT_EQ(Text(owner, "LockOwner"), "alice");
  EXPECT_EQ(Text(Call(m_bob, 9, Req().U("ID", id).U("Table", 5)), "Name"), "shared");

  // The lock dies with its session.
  m_processor->EndSession(m_alice);
  // Alice logs on again with a new session, which holds none of the old locks.
  ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
  // Bob can now take the lock that died with alice's old session.
  EXPECT_EQ(ErrCode(Call(m_bob, 35, Req().U("ID", id).U("Table", 5))), 0u);
  EXPECT_EQ(Text(Call(m_bob, 11, Req().U("ID", id).U("Table", 5)), "LockOwner"), "bob");
  // An update without "Unlock" 0 releases the lock; with it the lock stays.
  ASSERT_EQ(ErrCode(Call(m_bob, 5, Req().U("ID", id).U("Table", 5).U("Unlock", 0))), 0u);
  EXPECT_EQ(Text(Call(m_bob, 11, Req().U("ID", id).U("Table", 5)), "LockOwner"), "bob");
  ASSERT_EQ(ErrCode(Call(m_bob, 5, Req().U("ID", id).U("Table", 5))), 0u);
  EXPECT_EQ(Text(Call(m_bob, 11, Req().U("ID", id).U("Table", 5)), "LockOwner"), "");
  // A create with "Unlock" 0 leaves the new object locked by its creator.
  CPropertySetPtr kept =
      Call(m_bob, 3, Req().U("Table", 5).U("Unlock", 0).T("Name", "draft").T("Data", "<RootXML/>"));
  // Bob's draft is locked, so alice's lock attempt is refused with 6.
  EXPECT_EQ(ErrCode(Call(m_alice, 35, Req().U("ID", U32(kept, "NewObjID")).U("Table", 5))), 6u);
}

TEST_F(ObjectTest, EnumerationReturnsIdsAndCacheEntries) {
  // The fourth argument sets the site: a is in site 1 and b in site 2.
  const uint32_t a = Create(m_alice, 5, "a", 1);
  const uint32_t b = Create(m_alice, 5, "b", 2);
  Create(m_alice, 6, "other table", 1);
  // SiteID 0 lists every site. The Data cache keys entries as Obj0001, Obj0002 in id-list order.
  CPropertySetPtr all = Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 0));
  ASSERT_EQ(ErrCode(all), 0u);
  EXPECT_EQ(IdList(all), (std::vector<uint32_t>{a, b}));
  CPropertySetPtr cache = Nested(all, "Data");
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->Count(), 2u);
  EXPECT_EQ(Text(Nested(cache, "Obj0001"), "Name"), "a");
  EXPECT_EQ(Text(Nested(cache, "Obj0002"), "AdminCreate"), "alice");

  EXPECT_EQ(IdList(Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 2))),
            (std::vector<uint32_t>{b}));
  // An unknown table is not an error; it lists nothing.
  CPropertySetPtr none = Call(m_alice, 15, Req().U("Table", 99).U("SiteID", 0));
  EXPECT_EQ(ErrCode(none), 0u);
  EXPECT_TRUE(IdList(none).empty());
}

TEST_F(ObjectTest, AdministratorsCarryTheirSid) {
  // The administrator's Name is taken from User, and the SID is stored with it.
  CPropertySetPtr created = Call(m_alice, 88,
                                 Req()
                                     .T("User", "CORP\\carol")
                                     .T("SID", "S-1-5-21-1")
                                     .T("Data", "<RootXML/>")
                                     .U("NewObjID", 0xFFFFFFFF));
  ASSERT_EQ(ErrCode(created), 0u) << ErrMsg(created);
  const uint32_t id = U32(created, "NewObjID");
  CPropertySetPtr got = Call(m_bob, 86, Req().U("ID", id).U("Lock", 0).U("ObjExtraInfo", 1));
  EXPECT_EQ(Text(got, "Name"), "CORP\\carol");
  EXPECT_EQ(Text(got, "SID"), "S-1-5-21-1");
  // The update replaces the SID and records bob as the last modifier.
  ASSERT_EQ(ErrCode(Call(m_bob, 90,
                         Req()
                             .U("ID", id)
                             .T("User", "CORP\\carol")
                             .T("SID", "S-1-5-21-2")
                             .T("Data", "<RootXML/>"))),
            0u);
  CPropertySetPtr listed = Call(m_alice, 84, Req());
  EXPECT_EQ(IdList(listed), (std::vector<uint32_t>{id}));
  EXPECT_EQ(Text(Nested(Nested(listed, "Data"), "Obj0001"), "SID"), "S-1-5-21-2");
  EXPECT_EQ(Text(Nested(Nested(listed, "Data"), "Obj0001"), "AdminLastMod"), "bob");
}

TEST_F(ObjectTest, PublishedObjectsKeepFolderOrder) {
  // Previous is the sibling to insert after: 0 makes a new head of the folder, and an id that is
  // not a sibling appends at the end.
  auto create = [&](uint32_t parent, uint32_t previous, const char *name) {
    CPropertySetPtr r = Call(m_alice, 42,
                             Req()
                                 .U("ParentID", parent)
                                 .U("PubType", 1)
                                 .U("Previous", previous)
                                 .U("IconID", 0)
                                 .T("Name", name)
                                 .T("Data", "<RootXML/>")
                                 .U("NewObjID", 0xFFFFFFFF));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    return U32(r, "NewObjID");
  };
  const uint32_t folder = create(0, 0, "folder");
  const uint32_t first = create(folder, 0, "first");
  const uint32_t third = create(folder, first, "third");
  const uint32_t second = create(folder, first, "second");  // between first and third
  const uint32_t zeroth = create(folder, 0, "zeroth");      // new head
  const uint32_t last = create(folder, 12345, "last");      // unknown previous: appended
  auto order = [&] { return IdList(Call(m_alice, 48, Req().U("ParentID", folder))); };
  EXPECT_EQ(order(), (std::vector<uint32_t>{zeroth, first, second, third, last}));

  // DoNotGetData replaces the data with "<absent>", while ParentID and Previous still report where
  // the object sits.
  CPropertySetPtr got =
      Call(m_bob, 46, Req().U("ID", second).U("Lock", 0).U("DoNotGetData", 1).U("ObjExtraInfo", 1));
  EXPECT_EQ(U32(got, "ParentID"), folder);
  EXPECT_EQ(U32(got, "Previous"), first);
  EXPECT_EQ(Text(got, "Data"), "<absent>");

  // Deleting through the generic command in table 17 unlinks the object and closes the gap in the
  // order. The same holds for the head.
  ASSERT_EQ(ErrCode(Call(m_alice, 7, Req().U("ID", second).U("Table", 17))), 0u);
  EXPECT_EQ(order(), (std::vector<uint32_t>{zeroth, first, third, last}));
  ASSERT_EQ(ErrCode(Call(m_alice, 7, Req().U("ID", zeroth).U("Table", 17))), 0u);
  EXPECT_EQ(order(), (std::vector<uint32_t>{first, third, last}));
  // A folder that still has children is refused with 12. A parent that does not exist is refused
  // with 5.
  EXPECT_EQ(ErrCode(Call(m_alice, 7, Req().U("ID", folder).U("Table", 17))), 12u);
  EXPECT_EQ(ErrCode(Call(m_alice, 42,
                         Req().U("ParentID", 999).T("Name", "orphan").T("Data", "<RootXML/>"))),
            5u);
}

TEST_F(ObjectTest, IconsAreKeptOncePerMd5) {
  const std::string bytes = "abc";  // MD5 900150983cd24fb0d6963f7d28e17f72
  qzsettd::CommandResult created = Run(m_alice, 69, Req().B("Data", bytes));
  ASSERT_EQ(ErrCode(created.reply), 0u);
  const uint32_t id = U32(created.reply, "NewObjID");
  EXPECT_EQ(created.changes.size(), 1u);
  // The same bytes from another session return the stored id, and no change is announced.
  qzsettd::CommandResult again = Run(m_bob, 69, Req().B("Data", bytes));
  EXPECT_EQ(U32(again.reply, "NewObjID"), id);
  EXPECT_TRUE(again.changes.empty()) << "nothing new was stored";
  const uint32_t other =
      U32(Call(m_bob, 69, Req().B("Data", std::string("\0\1\2", 3))), "NewObjID");
  EXPECT_NE(other, id);

  CPropertySetPtr got = Call(m_alice, 73, Req().U("ID", id));
  EXPECT_EQ(Text(got, "MD5"), "900150983cd24fb0d6963f7d28e17f72");
  const uint8_t *data = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(got->GetBinary("Data", data, length));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), length), bytes);

  // Lookup by MD5 ignores letter case, while the stored MD5 is lower case.
  EXPECT_EQ(U32(Call(m_alice, 67, Req().T("MD5", "900150983CD24FB0D6963F7D28E17F72")), "IconID"),
            id);
  // Command 71 lists icons in id order, with a cache like the object enumeration.
  EXPECT_EQ(IdList(Call(m_alice, 71, Req())), (std::vector<uint32_t>{id, other}));
  EXPECT_EQ(Text(Nested(Nested(Call(m_alice, 71, Req()), "Data"), "Obj0001"), "MD5"),
            "900150983cd24fb0d6963f7d28e17f72");

  // An icon request without Data is a bad request.
  EXPECT_EQ(ErrCode(Call(m_alice, 69, Req())), 4u);
  // After deletion, both a read by id and a lookup by MD5 report 5.
  EXPECT_EQ(ErrCode(Call(m_alice, 75, Req().U("ID", id))), 0u);
  EXPECT_EQ(ErrCode(Call(m_alice, 73, Req().U("ID", id))), 5u);
  EXPECT_EQ(ErrCode(Call(m_alice, 67, Req().T("MD5", "900150983cd24fb0d6963f7d28e17f72"))), 5u);
}

}  // namespace
}  // namespace qzsettd_test

namespace qzsettd_test {
namespace {

// Every command that stores object data refuses text the library could not
// read back as a property set, and stores nothing.
TEST_F(ObjectTest, ObjectDataMustBePropertySetXml) {
  // A minimal valid set: a RootXML root with the datatypes namespace and one typed value.
  constexpr const char *kGood =
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
      "<Port dt:dt=\"ui4\">3389</Port></RootXML>";
  // One stored object for each kind of command, so the update and batch cases have targets.
  const uint32_t obj = Create(m_alice, 5, "obj");
  const uint32_t pub =
      U32(Call(m_alice, 42, Req().U("ParentID", 0).T("Name", "pub").T("Data", kGood)), "NewObjID");
  const uint32_t admin =
      U32(Call(m_alice, 88, Req().T("User", "carol").T("Data", kGood)), "NewObjID");
  const uint32_t device = U32(Call(m_alice, 80, Req().T("HWID", "hw-1").T("Name", "pc")), "ID");
  const uint32_t siteObj =
      U32(Call(m_alice, 148, Req().U("SiteID", 2).T("Name", "s").T("Data", kGood)), "NewObjID");
  // Builds a one-job batch for command 56 in table 17. The test uses Action 1 with id 0xFFFFFFFF
  // for a create, and Action 2 for an update.
  auto job = [](uint32_t action, uint32_t id, const std::string &data) {
    CPropertySetPtr batch = CPropertySet::Create();
    batch->SetPropertySet("JobEnt0", Req()
                                         .U("Table", 17)
                                         .U("Action", action)
                                         .U("ID", id)
                                         .U("ParentID", 0)
                                         .T("Name", "j")
                                         .T("Data", data));
    batch->SetUInt32("JobCnt", 1);
    return batch;
  };
  // Each case pairs a command number with a request built around the data under test.
  struct Command {
    const char *what;
    uint16_t number;
    std::function<CPropertySetPtr(const std::string &)> request;
  } commands[] = {
      {"create", 3,
       [](const std::string &d) { return Req().U("Table", 5).T("Name", "n").T("Data", d).Get(); }},
      {"update", 5,
       [&](const std::string &d) { return Req().U("Table", 5).U("ID", obj).T("Data", d).Get(); }},
      {"create published", 42,
       [](const std::string &d) { return Req().T("Name", "n").T("Data", d).Get(); }},
      {"update published", 44,
       [&](const std::string &d) { return Req().U("ID", pub).T("Data", d).Get(); }},
      {"create administrator", 88,
       [](const std::string &d) { return Req().T("User", "dave").T("Data", d).Get(); }},
      {"update administrator", 90,
       [&](const std::string &d) { return Req().U("ID", admin).T("Data", d).Get(); }},
      {"batch create", 56, [&](const std::string &d) { return job(1, 0xFFFFFFFF, d); }},
      {"batch update", 56, [&](const std::string &d) { return job(2, pub, d); }},
      {"create device", 3,
       [](const std::string &d) {
         return Req().U("Table", 21).T("HWID", "hw-2").T("Name", "n").T("Data", d).Get();
       }},
      {"update device", 5,
       [&](const std::string &d) {
         return Req().U("Table", 21).U("ID", device).T("HWID", "hw-1").T("Data", d).Get();
       }},
      {"create per site", 148,
       [](const std::string &d) { return Req().U("SiteID", 2).T("Name", "n").T("Data", d).Get(); }},
      {"update per site", 150,
       [&](const std::string &d) {
         return Req().U("ID", siteObj).U("SiteID", 2).T("Data", d).Get();
       }},
  };
  // Rejected data: empty text, non-XML, an unclosed root, a different root, a root holding text
  // without values, and a DOCTYPE that declares an entity.
  const std::string bad[] = {
      "",
      "plain text",
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Port dt:dt=\"ui4\">3389</Port>",
      "<Other><A>1</A></Other>",
      "<RootXML>text, no values</RootXML>",
      "<!DOCTYPE RootXML [<!ENTITY e \"x\">]><RootXML><A>&e;</A></RootXML>",
  };
  // Every command must refuse every bad value with 13, naming RootXML, and announce no change.
  for (const Command &c : commands) {
    for (const std::string &data : bad) {
      qzsettd::CommandResult r = Run(m_alice, c.number, c.request(data));
      EXPECT_EQ(ErrCode(r.reply), 13u) << c.what << ": " << data;
      EXPECT_NE(ErrMsg(r.reply).find("RootXML"), std::string::npos) << ErrMsg(r.reply);
      EXPECT_TRUE(r.changes.empty()) << c.what << ": " << data;
    }
  }
  // Each earlier target still holds its original data, and the enumerations show that no rejected
  // create stored anything.
  EXPECT_EQ(Text(Call(m_alice, 9, Req().U("Table", 5).U("ID", obj)), "Data"), "<RootXML/>");
  EXPECT_EQ(Text(Call(m_alice, 46, Req().U("ID", pub)), "Data"), kGood);
  EXPECT_EQ(Text(Call(m_alice, 86, Req().U("ID", admin)), "Data"), kGood);
  EXPECT_EQ(IdList(Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 0))),
            (std::vector<uint32_t>{obj}));
  EXPECT_EQ(IdList(Call(m_alice, 48, Req().U("ParentID", 0))), (std::vector<uint32_t>{pub}));
  EXPECT_EQ(IdList(Call(m_alice, 136, Req().U("ShowUnmanaged", 1))),
            (std::vector<uint32_t>{device}));
  // A device added by hardware id alone holds the empty set, so it exports
  // and imports like any object.
  EXPECT_EQ(Text(Call(m_alice, 9, Req().U("Table", 21).U("ID", device)), "Data"), "<RootXML/>");
  EXPECT_EQ(Text(Call(m_alice, 146, Req().U("ID", siteObj).U("SiteID", 2)), "Data"), kGood);
  // The id after the per-site object is unused, so no rejected per-site create took it.
  EXPECT_EQ(U32(Call(m_alice, 152, Req().U("ID", siteObj + 1).U("SiteID", 2)), "Found"), 0u);

  // A create must bring data; an update without it keeps what is stored.
  EXPECT_EQ(ErrCode(Call(m_alice, 3, Req().U("Table", 5).T("Name", "no data"))), 13u);
  // A rename without Data succeeds and leaves the stored data untouched.
  ASSERT_EQ(ErrCode(Call(m_alice, 5, Req().U("Table", 5).U("ID", obj).T("Name", "renamed"))), 0u);
  // The empty set as the writer puts it, and as people write it, are data.
  for (const char *empty : {"<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"/>",
                            "<RootXML>\n</RootXML>", kGood}) {
    // Each accepted form is stored and read back exactly as sent, not rewritten to one form.
    EXPECT_EQ(ErrCode(Call(m_alice, 5, Req().U("Table", 5).U("ID", obj).T("Data", empty))), 0u)
        << empty;
    EXPECT_EQ(Text(Call(m_alice, 9, Req().U("Table", 5).U("ID", obj)), "Data"), empty);
  }
}

// A name that was not UTF-8 reaches the service with U+FFFD in place of its
// bytes (the library converts before it sends); every command that stores a
// name refuses it and stores nothing.
TEST_F(ObjectTest, NamesMustBeValidUtf8) {
  // The single stored object lets the rename case have a target and the checks below show it
  // unchanged.
  const uint32_t obj = Create(m_alice, 5, "obj");
  const std::string broken = "caf\xC3 \xFF";  // as sent in UTF-16: "caf\uFFFD \uFFFD"
  // Builds a one-job batch for table 26 whose Key is the text under test.
  auto valueBatch = [&](const std::string &key) {
    CPropertySetPtr batch = CPropertySet::Create();
    batch->SetPropertySet("JobEnt0",
                          Req().U("Table", 26).U("Action", 2).T("Key", key).U("Data", 1));
    return batch;
  };
  struct Case {
    const char *what;
    uint16_t command;
    CPropertySetPtr request;
  } cases[] = {
      {"create", 3, Req().U("Table", 5).T("Name", broken).T("Data", "<RootXML/>")},
      {"create, narrow text", 3, Req().U("Table", 5).S("Name", broken).T("Data", "<RootXML/>")},
      {"rename", 5, Req().U("Table", 5).U("ID", obj).T("Name", broken)},
      {"create published", 42, Req().T("Name", broken).T("Data", "<RootXML/>")},
      {"create administrator", 88, Req().T("User", broken).T("Data", "<RootXML/>")},
      {"create per site", 148, Req().U("SiteID", 2).T("Name", broken).T("Data", "<RootXML/>")},
      {"add device", 80, Req().T("HWID", broken)},
      {"device name", 3,
       Req().U("Table", 21).T("HWID", "hw").T("Name", broken).T("Data", "<RootXML/>")},
      {"value key", 56, valueBatch("Key" + broken)},
  };
  // Each case is refused with 4, with a message that mentions UTF-8, and announces no change.
  for (const Case &c : cases) {
    qzsettd::CommandResult r = Run(m_alice, c.command, c.request);
    EXPECT_EQ(ErrCode(r.reply), 4u) << c.what;
    EXPECT_NE(ErrMsg(r.reply).find("UTF-8"), std::string::npos)
        << c.what << ": " << ErrMsg(r.reply);
    EXPECT_TRUE(r.changes.empty()) << c.what;
  }
  // Nothing was stored anywhere: the name is unchanged, and the other tables, the per-site id 1
  // and the values in table 26 are all empty.
  EXPECT_EQ(Text(Call(m_alice, 9, Req().U("Table", 5).U("ID", obj)), "Name"), "obj");
  EXPECT_EQ(IdList(Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 0))),
            (std::vector<uint32_t>{obj}));
  for (uint32_t table : {17u, 21u, 33u})
    EXPECT_TRUE(IdList(Call(m_alice, 15, Req().U("Table", table).U("SiteID", 0))).empty()) << table;
  EXPECT_EQ(U32(Call(m_alice, 152, Req().U("ID", 1).U("SiteID", 2)), "Found"), 0u);
  EXPECT_TRUE(Nested(Call(m_alice, 58, Req().U("Table", 26)), "Data")->Empty());
  // U+FFFD written as such is refused too; any other character is stored.
  EXPECT_EQ(ErrCode(Call(m_alice, 3,
                         Req().U("Table", 5).T("Name", "\xEF\xBF\xBD").T("Data", "<RootXML/>"))),
            4u);
  // Other non-ASCII text, including the escaped sequence, is stored and read back unchanged.
  const uint32_t fine = Create(m_alice, 5, "Zoë 😀 \xE2\x80\x8B");
  EXPECT_EQ(Text(Call(m_alice, 9, Req().U("Table", 5).U("ID", fine)), "Name"),
            "Zoë 😀 \xE2\x80\x8B");
}

}  // namespace
}  // namespace qzsettd_test
