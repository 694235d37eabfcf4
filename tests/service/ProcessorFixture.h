// A command processor over an in-memory store, a temporary data folder and
// two accounts, driven directly with request sets.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "commands/CommandProcessor.h"
#include "common/ServiceLog.h"
#include "common/TempDir.h"
#include "core/PropertySet.h"
#include "platform/TextConv.h"

namespace qzsettd_test {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// Low iteration count: the hashing itself is not under test here.
constexpr uint32_t kTestIterations = 1000;

// Returns the fallback when the set is null. The default fallback is not 0, so a reply without the
// key never passes a check that expects 0.
inline uint32_t U32(const CPropertySetPtr &set, const char *key, uint32_t fallback = 0xDEADBEEF) {
  uint32_t v = fallback;
  if (set) set->GetUInt32(key, v);
  return v;
}

// Converts the stored UTF-16 text to UTF-8. A null set or a missing key gives the marker
// "<absent>", so the result can always be printed or compared.
inline std::string Text(const CPropertySetPtr &set, const char *key) {
  std::u16string wide;
  if (!set || !PropertySets::GetText(set, key, wide)) return "<absent>";
  return qz::Utf16ToUtf8(wide);
}

// Gives an empty pointer when the set is null or has no child under `key`. Because every helper
// here accepts a null set, chains such as Nested(Nested(reply, "Result"), "ErrInfo") need no
// checks between steps.
inline CPropertySetPtr Nested(const CPropertySetPtr &set, const char *key) {
  CPropertySetPtr out;
  if (set) set->GetPropertySet(key, out);
  return out;
}

// Reads Result.ErrCode. If the reply has no Result, U32 sees a null set and returns its non-zero
// fallback, so a malformed reply never counts as success (code 0).
inline uint32_t ErrCode(const CPropertySetPtr &reply) {
  return U32(Nested(reply, "Result"), "ErrCode");
}

// Reads Result.ErrInfo.Msg for failure messages. It gives "<absent>" when any level is missing.
inline std::string ErrMsg(const CPropertySetPtr &reply) {
  return Text(Nested(Nested(reply, "Result"), "ErrInfo"), "Msg");
}

// Builds a request: Req().U("Table", 5).T("Name", "x").
class Req {
 public:
  // Each Req starts from its own new property set. Every setter returns *this, so calls can be
  // chained.
  Req() : m_set(CPropertySet::Create()) {}
  Req &U(const char *key, uint32_t v) {
    m_set->SetUInt32(key, v);
    return *this;
  }
  // T converts UTF-8 to UTF-16 and stores a wide string, while S stores the narrow string as
  // given. Keys are written with T wherever the processor reads text, as with User, Pass, Name and
  // Data.
  Req &T(const char *key, const std::string &v) {
    m_set->SetWString(key, qz::Utf8ToUtf16(v));
    return *this;
  }
  Req &S(const char *key, const std::string &v) {
    m_set->SetString(key, v);
    return *this;
  }
  // B takes the bytes through data() and size(), so embedded zero bytes are kept. The length is
  // narrowed to 32 bits.
  Req &B(const char *key, const std::string &bytes) {
    m_set->SetBinary(key, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return *this;
  }
  Req &Set(const char *key, const CPropertySetPtr &child) {
    m_set->SetPropertySet(key, child);
    return *this;
  }
  // The implicit conversion lets a chain be passed straight to Call. Get yields the same set where
  // an explicit pointer is wanted, such as a lambda's return value.
  operator CPropertySetPtr() const { return m_set; }
  CPropertySetPtr Get() const { return m_set; }

 private:
  CPropertySetPtr m_set;
};

// Reads ID.item_0, ID.item_1, and so on, and stops at the first index that is missing. For
// example, item_0, item_1 and item_3 give two ids. A reply without ID gives an empty vector.
inline std::vector<uint32_t> IdList(const CPropertySetPtr &reply) {
  std::vector<uint32_t> ids;
  CPropertySetPtr list = Nested(reply, "ID");
  for (int i = 0; list; ++i) {
    uint32_t v = 0;
    if (!list->GetUInt32(("item_" + std::to_string(i)).c_str(), v)) break;
    ids.push_back(v);
  }
  return ids;
}

class ProcessorTest : public ::testing::Test {
 protected:
  // The log level is raised to errors only. The temporary folder must exist before anything is
  // written into it. The accounts file gets both users before the processor is built. The exports
  // folder is created before the processor receives it in TransferFiles, along with one extra
  // entry that pairs the accounts file's path with a description.
  void SetUp() override {
    qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
    ASSERT_FALSE(m_dir.Path().empty());
    ASSERT_TRUE(m_store.Open(""));
    qzsettd::Accounts accounts(m_dir.Path() + "/accounts");
    ASSERT_TRUE(accounts.AddOrReplace("alice", "alice-pw", kTestIterations));
    ASSERT_TRUE(accounts.AddOrReplace("bob", "bob-pw", kTestIterations));
    m_exports = m_dir.Path() + "/exports";
    std::filesystem::create_directory(m_exports);
    m_processor = std::make_unique<qzsettd::CommandProcessor>(
        m_store, accounts,
        qzsettd::TransferFiles{m_exports, {{accounts.Path(), "the accounts file"}}});
  }

  // Run returns the whole CommandResult. Call keeps only its reply.
  qzsettd::CommandResult Run(qzsettd::SessionState &s, uint16_t command,
                             const CPropertySetPtr &req) {
    return m_processor->Handle(s, command, req);
  }
  CPropertySetPtr Call(qzsettd::SessionState &s, uint16_t command, const CPropertySetPtr &req) {
    return Run(s, command, req).reply;
  }
  // Sends command 37 with site 1, the session's own sessId, notification flags defaulting to 1,
  // and the user name and password as text.
  CPropertySetPtr Logon(qzsettd::SessionState &s, const std::string &user, const std::string &pass,
                        uint32_t flags = 1) {
    return Call(s, 37,
                Req()
                    .U("SiteID", 1)
                    .U("SessID", s.sessId)
                    .U("FlagsNotif", flags)
                    .T("User", user)
                    .T("Pass", pass));
  }
  // Creates an object in table 5 and returns its id.
  uint32_t Create(qzsettd::SessionState &s, uint32_t table, const std::string &name,
                  uint32_t site = 1) {
    // Asks for the object to be unlocked after creation, with flags 0 and an empty RootXML
    // document as data.
    CPropertySetPtr r = Call(s, 3,
                             Req()
                                 .U("Table", table)
                                 .U("Unlock", 1)
                                 .U("SiteID", site)
                                 .T("Name", name)
                                 .T("Data", "<RootXML/>")
                                 .U("Flags", 0));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. On failure the returned id is U32's non-zero fallback.
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    return U32(r, "NewObjID");
  }

  // Members are destroyed in reverse order of declaration, so the processor goes first, then the
  // store, and the temporary folder last.
  qztest::TempDir m_dir;
  std::string m_exports;  // the exports folder inside m_dir
  qzsettd::SettStore m_store;
  std::unique_ptr<qzsettd::CommandProcessor> m_processor;
  // Both sessions start default-constructed. A test must call Logon before issuing commands as
  // that user.
  qzsettd::SessionState m_alice, m_bob;
};

// A store file, opened, used and closed again.
class StoreFileTest : public ::testing::Test {
 protected:
  // Only the accounts file is written here. m_file is just a path until WriteEarlierLayout or the
  // store's Open gives it content.
  void SetUp() override {
    qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
    ASSERT_FALSE(m_dir.Path().empty());
    ASSERT_TRUE(qzsettd::Accounts(m_dir.Path() + "/accounts")
                    .AddOrReplace("alice", "alice-pw", kTestIterations));
    m_file = m_dir.Path() + "/settings.db";
  }
  // Writes the file as the first version of the service laid it out, with
  // `rows` (SQL) in it.
  void WriteEarlierLayout(const char *rows) {
    // Writes through sqlite3 directly, without SettStore, so the file has exactly the tables
    // below. `rows` is appended after the schema and runs in the same sqlite3_exec call, so it can
    // insert into these tables.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(m_file.c_str(), &db), SQLITE_OK);
    const std::string script = std::string(R"sql(
CREATE TABLE objects (
  tbl INTEGER NOT NULL, id INTEGER NOT NULL,
  site INTEGER NOT NULL DEFAULT 0, flags INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '', data TEXT NOT NULL DEFAULT '',
  admin_create TEXT NOT NULL DEFAULT '', time_create INTEGER NOT NULL DEFAULT 0,
  admin_lastmod TEXT NOT NULL DEFAULT '', time_lastmod INTEGER NOT NULL DEFAULT 0,
  parent_id INTEGER NOT NULL DEFAULT 0, previous INTEGER NOT NULL DEFAULT 0,
  icon_id INTEGER NOT NULL DEFAULT 0, pub_type INTEGER NOT NULL DEFAULT 0,
  sid TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (tbl, id));
CREATE INDEX objects_parent ON objects (tbl, parent_id);
CREATE TABLE icons (id INTEGER PRIMARY KEY, md5 TEXT NOT NULL UNIQUE, bytes BLOB NOT NULL);
CREATE TABLE gen_values (
  tbl INTEGER NOT NULL, site INTEGER NOT NULL, key TEXT NOT NULL,
  type INTEGER NOT NULL, num INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (tbl, site, key));
CREATE TABLE locks (
  tbl INTEGER NOT NULL, id INTEGER NOT NULL, sess INTEGER NOT NULL, owner TEXT NOT NULL,
  PRIMARY KEY (tbl, id));
)sql") + rows;
    // sqlite3_free accepts a null pointer, so freeing the error is fine on success too. EXPECT
    // lets the database still be closed after a failed script.
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // Opens the file, logs on, runs `use`, closes everything.
  template <class Use>
  void WithStore(Use use) {
    // The store, the processor and the session exist only for this call, so each WithStore reopens
    // the file from disk. TransferFiles lists the exports folder and no extra files.
    qzsettd::SettStore store;
    ASSERT_TRUE(store.Open(m_file));
    qzsettd::CommandProcessor processor(store, qzsettd::Accounts(m_dir.Path() + "/accounts"),
                                        qzsettd::TransferFiles{m_dir.Path() + "/exports", {}});
    qzsettd::SessionState alice;
    // Logs on with only User and Pass. A failed Open or logon returns from WithStore before `use`
    // runs. A failing ASSERT inside `use` returns only from `use`, so EndSession still runs.
    ASSERT_EQ(
        ErrCode(processor.Handle(alice, 37, Req().T("User", "alice").T("Pass", "alice-pw")).reply),
        0u);
    use(processor, alice);
    processor.EndSession(alice);
  }

  qztest::TempDir m_dir;
  std::string m_file;
};

}  // namespace qzsettd_test
