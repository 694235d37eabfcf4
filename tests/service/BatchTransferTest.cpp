// Update batches, single values, and export/import through the command
// processor.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "ProcessorFixture.h"
#include "startup/DataPath.h"
#include "store/StoreXml.h"

namespace qzsettd_test {
namespace {

// Alice and bob are logged on in separate sessions before each test. If either logon fails, ASSERT
// stops the test.
class BatchTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
    ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  }
  // Jobs in the form a client builds them: "JobEnt<n>" and "JobCnt".
  CPropertySetPtr Batch(std::initializer_list<CPropertySetPtr> jobs) {
    // Jobs are numbered from 0 in list order. JobCnt ends equal to the number of jobs, so an empty
    // list gives JobCnt 0 and no entries.
    CPropertySetPtr batch = CPropertySet::Create();
    uint32_t n = 0;
    for (const CPropertySetPtr &job : jobs)
      batch->SetPropertySet(("JobEnt" + std::to_string(n++)).c_str(), job);
    batch->SetUInt32("JobCnt", n);
    return batch;
  }
  // Builds a job that stores a number under key in table 3 for site. Action 2 is the store action
  // used by every store job here.
  static CPropertySetPtr IntJob(const char *key, uint32_t value, uint32_t site = 0) {
    return Req()
        .S("Key", key)
        .U("Table", 3)
        .U("SiteID", site)
        .U("Data", value)
        .U("Action", 2)
        .U("Flags", 0);
  }
  // Reads a number from table 3 by key with command 24. The tests treat the 0xFFFF fallback as "no
  // value stored".
  uint32_t GenValue(const char *key, uint32_t fallback = 0xFFFF) {
    return U32(Call(m_alice, 24, Req().U("Table", 3).S("Key", key)), "Data", fallback);
  }
};

TEST_F(BatchTest, JobsStoreAndResetSingleValues) {
  // A nested property set is stored as the value of a key, and is read back whole further down.
  CPropertySetPtr nested = Req().U("Inner", 7);
  // Four jobs go in one batch: a number, a text, a nested set for site 0, and a number for site 2.
  qzsettd::CommandResult run = Run(
      m_alice, 56,
      Batch({
          IntJob("MaxSessions", 20),
          Req().S("Key", "Title").U("Table", 3).U("SiteID", 0).T("Data", "Farm ü").U("Action", 2),
          Req().S("Key", "Block").U("Table", 3).U("SiteID", 0).Set("Data", nested).U("Action", 2),
          IntJob("PerSite", 5, 2),
      }));
  ASSERT_EQ(ErrCode(run.reply), 0u) << ErrMsg(run.reply);
  EXPECT_EQ(GenValue("MaxSessions"), 20u);
  // Values have no id: watchers hear once per table and site (ID 0).
  std::vector<std::vector<uint32_t>> announced;
  // Each change is flattened to action, site, table and id, so the whole list compares in one
  // expectation.
  for (const qzsettd::ObjectChange &c : run.changes)
    announced.push_back({c.action, c.siteId, c.table, c.id});
  // Three jobs for site 0 bring one announcement and the site 2 job brings one more. Both carry ID
  // 0.
  EXPECT_EQ(announced, (std::vector<std::vector<uint32_t>>{{qzsettd::kActionUpdated, 0, 3, 0},
                                                           {qzsettd::kActionUpdated, 2, 3, 0}}));

  // Command 58 returns the whole of table 3 for one site as the nested "Data" set, with one entry
  // per key.
  CPropertySetPtr table = Nested(Call(m_alice, 58, Req().U("Table", 3).U("SiteID", 0)), "Data");
  ASSERT_TRUE(table);
  EXPECT_EQ(U32(table, "MaxSessions"), 20u);
  EXPECT_EQ(Text(table, "Title"), "Farm ü");
  EXPECT_EQ(U32(Nested(table, "Block"), "Inner"), 7u);
  // Text yields "<absent>" for a missing key. So PerSite, stored for site 2, does not show in site
  // 0.
  EXPECT_EQ(Text(table, "PerSite"), "<absent>") << "other sites stay apart";
  EXPECT_EQ(U32(Nested(Call(m_alice, 58, Req().U("Table", 3).U("SiteID", 2)), "Data"), "PerSite"),
            5u);

  // Action 4: back to the default, i.e. no stored value.
  ASSERT_EQ(
      ErrCode(
          Call(m_alice, 56,
               Batch({Req().S("Key", "MaxSessions").U("Table", 3).U("SiteID", 0).U("Action", 4)}))),
      0u);
  // Once the stored value is gone, reading MaxSessions fails with code 5 and no longer returns a
  // number.
  EXPECT_EQ(ErrCode(Call(m_alice, 24, Req().U("Table", 3).S("Key", "MaxSessions"))), 5u);
  // A text value is not a number.
  EXPECT_EQ(ErrCode(Call(m_alice, 24, Req().U("Table", 3).S("Key", "Title"))), 4u);
}

TEST_F(BatchTest, FailingJobRollsBackTheWholeBatch) {
  // Bob creates a published object and locks it with command 35. Alice's batches then run against
  // an object another session holds.
  const uint32_t locked = U32(
      Call(m_bob, 42, Req().U("ParentID", 0).T("Name", "app").T("Data", "<RootXML/>")), "NewObjID");
  ASSERT_EQ(ErrCode(Call(m_bob, 35, Req().U("Table", 17).U("ID", locked))), 0u);
  // Each bad job sits at index 2. Before it come a stored value and a new published object, and
  // after it another stored value.
  struct Case {
    const char *what;
    CPropertySetPtr badJob;
    uint32_t code;
  } cases[] = {
      {"key not usable as a name", IntJob("bad key", 1), 4},
      {"unknown action", Req().S("Key", "X").U("Table", 3).U("Action", 9), 4},
      {"store without data", Req().S("Key", "X").U("Table", 3).U("Action", 2), 4},
      {"delete of a missing object", Req().U("Table", 17).U("Action", 3).U("ID", 4242), 5},
      {"update of a locked object",
       Req().U("Table", 17).U("Action", 2).U("ID", locked).T("Name", "x"), 6},
  };
  for (const Case &c : cases) {
    qzsettd::CommandResult r = Run(m_alice, 56,
                                   Batch({
                                       IntJob("Before", 1),
                                       Req()
                                           .U("Table", 17)
                                           .U("Action", 1)
                                           .U("ID", 0xFFFFFFFF)
                                           .U("ParentID", 0)
                                           .U("Previous", 0)
                                           .T("Name", "new app")
                                           .T("Data", "<RootXML/>")
                                           .U("IconID", 0)
                                           .U("Unlock", 1),
                                       c.badJob,
                                       IntJob("After", 1),
                                   }));
    // The whole batch fails with the bad job's code, and ErrInfo names index 2 as the failing job.
    EXPECT_EQ(ErrCode(r.reply), c.code) << c.what;
    EXPECT_EQ(U32(Nested(Nested(r.reply, "Result"), "ErrInfo"), "Job"), 2u) << c.what;
    // No change is announced. "Before" is still unset and the new application is missing from the
    // root list, so both earlier jobs were undone.
    EXPECT_TRUE(r.changes.empty()) << c.what;
    EXPECT_EQ(GenValue("Before"), 0xFFFFu) << c.what;
    EXPECT_EQ(IdList(Call(m_alice, 48, Req().U("ParentID", 0))), (std::vector<uint32_t>{locked}))
        << c.what;
  }
}

TEST_F(BatchTest, PublishedObjectJobsCreateMoveAndAnnounce) {
  // Builds a table 17 job with a fixed ID. Previous names the sibling it follows in ParentID, and
  // 0 puts it first.
  auto pubJob = [](uint32_t action, uint32_t id, uint32_t parent, uint32_t previous,
                   const char *name) {
    return Req()
        .U("Table", 17)
        .U("Action", action)
        .U("ID", id)
        .U("ParentID", parent)
        .U("Previous", previous)
        .T("Name", name)
        .T("Data", "<RootXML/>")
        .U("IconID", 0)
        .U("Unlock", 1)
        .Get();
  };
  // Jobs in one batch can refer to ids that earlier jobs created. Here 11 follows 10 at the root,
  // and 12 goes inside 10.
  qzsettd::CommandResult r = Run(m_alice, 56,
                                 Batch({pubJob(1, 10, 0, 0, "folder"), pubJob(1, 11, 0, 10, "app"),
                                        pubJob(1, 12, 10, 0, "inner")}));
  ASSERT_EQ(ErrCode(r.reply), 0u) << ErrMsg(r.reply);
  EXPECT_EQ(r.changes.size(), 3u);
  // Command 48 lists the children of ParentID in their order.
  EXPECT_EQ(IdList(Call(m_alice, 48, Req().U("ParentID", 0))), (std::vector<uint32_t>{10, 11}));

  // This update moves 11 into folder 10 after 12, so 11 leaves the root list.
  r = Run(m_alice, 56, Batch({pubJob(2, 11, 10, 12, "app moved")}));
  ASSERT_EQ(ErrCode(r.reply), 0u) << ErrMsg(r.reply);
  EXPECT_EQ(IdList(Call(m_alice, 48, Req().U("ParentID", 0))), (std::vector<uint32_t>{10}));
  EXPECT_EQ(IdList(Call(m_alice, 48, Req().U("ParentID", 10))), (std::vector<uint32_t>{12, 11}));
  // A folder cannot move below itself.
  EXPECT_EQ(ErrCode(Call(m_alice, 56, Batch({pubJob(2, 10, 12, 0, "loop")}))), 4u);
}

// Adds nothing to BatchTest and groups the export and import tests under a separate name.
class TransferTest : public BatchTest {};

TEST_F(TransferTest, ExportImportRoundTrip) {
  const uint32_t obj = Create(m_alice, 5, "keeper");
  const uint32_t victim = Create(m_alice, 5, "victim");
  // Command 69 stores an icon from binary data and returns its new id.
  const uint32_t icon =
      U32(Call(m_alice, 69, Req().B("Data", std::string("\x89PNG\0\1", 6))), "NewObjID");
  ASSERT_EQ(ErrCode(Call(m_alice, 56, Batch({IntJob("Kept", 77)}))), 0u);
  // A relative name is placed in the exports folder held in m_exports.
  ASSERT_EQ(ErrCode(Call(m_alice, 62, Req().T("Path", "backup.xml"))), 0u);
  struct stat st {};
  ASSERT_EQ(stat((m_exports + "/backup.xml").c_str(), &st), 0) << "relative names land in exports/";
  // 0077 masks every group and other permission bit, and all of them must be clear.
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the export is private to the service";

  // Change everything, then import the export back: watchers hear of each
  // object and icon it brings back or removes, and of nothing it leaves as it was.
  ASSERT_EQ(ErrCode(Call(m_alice, 7, Req().U("Table", 5).U("ID", victim))), 0u);
  // The rename gives the import a difference to undo on obj.
  ASSERT_EQ(ErrCode(Call(m_alice, 5, Req().U("Table", 5).U("ID", obj).T("Name", "renamed"))), 0u);
  const uint32_t intruder = 50;  // an id of its own: not one the import brings back
  // The intruder object is created in site 1 of table 5 after the export, so the import must
  // remove it.
  ASSERT_EQ(ErrCode(Call(m_alice, 3,
                         Req()
                             .U("Table", 5)
                             .U("NewObjID", intruder)
                             .U("SiteID", 1)
                             .T("Name", "intruder")
                             .T("Data", "<RootXML/>"))),
            0u);
  // The icon is deleted with command 75 so that the import has to bring it back.
  ASSERT_EQ(ErrCode(Call(m_alice, 75, Req().U("ID", icon))), 0u);
  // An absolute path that lies inside the exports folder is accepted just as a relative one is.
  qzsettd::CommandResult imported = Run(m_alice, 60, Req().T("Path", m_exports + "/backup.xml"));
  ASSERT_EQ(ErrCode(imported.reply), 0u) << ErrMsg(imported.reply);
  std::vector<std::vector<uint32_t>> announced;  // action, site, table, id
  for (const qzsettd::ObjectChange &c : imported.changes)
    announced.push_back({c.action, c.siteId, c.table, c.id});
  // Sorting makes the comparison ignore the order of announcements. "Kept" is unchanged and stays
  // silent.
  std::sort(announced.begin(), announced.end());
  EXPECT_EQ(announced, (std::vector<std::vector<uint32_t>>{
                           {qzsettd::kActionCreated, 0, 31, icon},
                           {qzsettd::kActionCreated, 1, 5, victim},
                           {qzsettd::kActionUpdated, 1, 5, obj},
                           {qzsettd::kActionDeleted, 1, 5, intruder},
                       }));

  // Command 15 lists table 5. Both created objects are back and the intruder is gone.
  CPropertySetPtr objects = Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 0));
  EXPECT_EQ(IdList(objects), (std::vector<uint32_t>{obj, victim}));
  // Entry names are "Obj" followed by the id in four digits, so Obj0001 is the object with id 1,
  // obj here.
  EXPECT_EQ(Text(Nested(Nested(objects, "Data"), "Obj0001"), "Name"), "keeper");
  EXPECT_EQ(Text(Nested(Nested(objects, "Data"), "Obj0001"), "AdminCreate"), "alice");
  // The icon's MD5 comes back as text of 32 characters, the length of a hex MD5 digest.
  EXPECT_EQ(Text(Call(m_alice, 73, Req().U("ID", icon)), "MD5").size(), 32u);
  EXPECT_EQ(GenValue("Kept"), 77u);

  // A lock held by another session blocks the import.
  ASSERT_EQ(ErrCode(Call(m_bob, 35, Req().U("Table", 5).U("ID", obj))), 0u);
  // Bob's lock on obj fails the import with 6, the same code a locked object gets inside a batch.
  EXPECT_EQ(ErrCode(Call(m_alice, 60, Req().T("Path", "backup.xml"))), 6u);
}

TEST_F(TransferTest, PathsOutsideTheExportsFolderAreRefused) {
  qztest::TempDir outside;
  // The accounts file is read before and after the refusals to show that no command wrote to it.
  const std::string accounts = m_dir.Path() + "/accounts";
  std::string before;
  ASSERT_TRUE(qzsettd::ReadRegularFile(accounts, 1 << 20, before, before));
  // Four traps are laid inside the exports folder: a subfolder, a symbolic link to an outside
  // folder, one to an outside file, and a hard link to the accounts file.
  ASSERT_EQ(mkdir((m_exports + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), (m_exports + "/escape").c_str()), 0);
  ASSERT_EQ(symlink((outside.Path() + "/target.xml").c_str(), (m_exports + "/link.xml").c_str()),
            0);
  ASSERT_EQ(link(accounts.c_str(), (m_exports + "/hard.xml").c_str()), 0);
  struct Case {
    std::string path;
    const char *reason;  // part of the refusal
  } refused[] = {
      {"../accounts", "\"..\""},
      {accounts, "outside"},  // the data folder itself is not the exports folder
      {m_dir.Path() + "/x.xml", "outside"},
      {"sub/../../x.xml", "\"..\""},
      {outside.Path() + "/x.xml", "outside"},
      {"/etc/passwd", "outside"},
      {"escape/x.xml", "outside"},
      {"link.xml", "symbolic link"},
      {"hard.xml", "the accounts file"},
      {"", "empty"},
      {"sub/", "folder"},
      {"missing/x.xml", "No such file or directory"},
      {"/", "folder"},
  };
  // Each path is tried with both export (62) and import (60). Every refusal must carry code 8 and
  // a message holding the reason.
  for (const Case &c : refused) {
    for (uint16_t command : {62, 60}) {
      CPropertySetPtr r = Call(m_alice, command, Req().T("Path", c.path));
      EXPECT_EQ(ErrCode(r), 8u) << command << " " << c.path;
      EXPECT_NE(ErrMsg(r).find(c.reason), std::string::npos) << ErrMsg(r);
    }
  }
  std::string after;
  ASSERT_TRUE(qzsettd::ReadRegularFile(accounts, 1 << 20, after, after));
  EXPECT_EQ(after, before) << "the accounts file is untouched";
  std::error_code ignored;
  // This is the error_code form of is_empty, so a failure to read the folder returns false and
  // fails the expectation instead of throwing.
  EXPECT_TRUE(std::filesystem::is_empty(outside.Path(), ignored)) << "nothing was written outside";
  // A "." component is allowed where ".." is refused, and an absolute path into a subfolder of
  // exports is accepted.
  EXPECT_EQ(ErrCode(Call(m_alice, 62, Req().T("Path", "sub/./ok.xml"))), 0u);
  EXPECT_EQ(ErrCode(Call(m_alice, 62, Req().T("Path", m_exports + "/sub/abs.xml"))), 0u);
}

TEST_F(TransferTest, MalformedImportLeavesTheStoreAlone) {
  const uint32_t obj = Create(m_alice, 5, "stays");
  // The files are text that is not XML, a well-formed document the import still refuses, and an
  // empty file. All three give code 9.
  const std::string files[] = {"not xml at all",
                               "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Format "
                               "dt:dt=\"ui4\">2</Format></RootXML>",
                               ""};
  for (const std::string &content : files) {
    // The temporary stream is flushed and closed at the end of the statement, before the import
    // opens the file.
    std::ofstream(m_exports + "/bad.xml") << content;
    EXPECT_EQ(ErrCode(Call(m_alice, 60, Req().T("Path", "bad.xml"))), 9u) << content;
    EXPECT_EQ(IdList(Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 0))),
              (std::vector<uint32_t>{obj}));
  }
  // An export whose object data is no property set is refused whole.
  qzsettd::StoreContent content;
  content.objects.resize(2);
  content.objects[0].table = content.objects[1].table = 5;
  content.objects[0].id = 7;
  content.objects[0].data = "<RootXML/>";
  content.objects[1].id = 8;
  content.objects[1].data = "plain text";
  std::string xml;
  ASSERT_TRUE(qzsettd::ContentToXml(content, xml));
  std::ofstream(m_exports + "/unreadable-data.xml") << xml;
  CPropertySetPtr refused = Call(m_alice, 60, Req().T("Path", "unreadable-data.xml"));
  EXPECT_EQ(ErrCode(refused), 13u);
  EXPECT_NE(ErrMsg(refused).find("object 8 of table 5"), std::string::npos) << ErrMsg(refused);
  // Object 7 was valid, yet nothing from the file was imported.
  EXPECT_EQ(IdList(Call(m_alice, 15, Req().U("Table", 5).U("SiteID", 0))),
            (std::vector<uint32_t>{obj}));

  // A file error names the file and the system's reason.
  CPropertySetPtr absent = Call(m_alice, 60, Req().T("Path", "absent.xml"));
  // A file that cannot be read gives code 9, and the message is the full path, ": ", and the
  // system's reason.
  EXPECT_EQ(ErrCode(absent), 9u);
  EXPECT_NE(ErrMsg(absent).find(m_exports + "/absent.xml: No such file or directory"),
            std::string::npos)
      << ErrMsg(absent);
}

}  // namespace
}  // namespace qzsettd_test
