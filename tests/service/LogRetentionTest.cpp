// What the change log and the message log keep: secrets masked, entries
// past the count or age limits pruned in bounded chunks, in-process and by
// the running service; and the service's list of secret keys against the
// keys the settings classes write through their password ciphers.
#include <dirent.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ServerFixture.h"
#include "core/PropertySetXml.h"
#include "net/RemoteSettCommands.h"
#include "store/CatalogueStore.h"
#include "store/LogRetention.h"
#include "store/StoredSecrets.h"

namespace qzsettd_test {
namespace {

using namespace qz;

// Both sessions log on before every test, so helpers and tests can act as alice or bob without
// further setup.
class LogKeepingTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
    ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  }
  // Reads up to 1000 change-log entries from the start (LastID 0) as alice and returns each nested
  // entry set in the order the reply lists them. A failed call is reported and yields an empty
  // vector.
  std::vector<CPropertySetPtr> ChangeEntries() {
    std::vector<CPropertySetPtr> out;
    CPropertySetPtr r =
        Call(m_alice, REMOTESETT_CMD_GETCHANGELOG, Req().U("LastID", 0).U("NoOfEntries", 1000));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    if (CPropertySetPtr entries = Nested(r, "Entries"))
      for (const auto &entry : entries->GetEntries()) out.push_back(entry.second.NestedSet());
    return out;
  }
  std::vector<uint32_t> ChangeIds() {
    std::vector<uint32_t> ids;
    for (const CPropertySetPtr &e : ChangeEntries()) ids.push_back(U32(e, "ID"));
    return ids;
  }
  // Reads the message log as the given session. Tests can then compare what the sender and a
  // recipient each see after pruning.
  std::vector<uint32_t> MessageIds(qzsettd::SessionState &reader) {
    std::vector<uint32_t> ids;
    CPropertySetPtr r =
        Call(reader, REMOTESETT_CMD_GETMESSAGELOG, Req().U("LastID", 0).U("NoOfEntries", 1000));
    if (CPropertySetPtr entries = Nested(r, "Entries"))
      for (const auto &entry : entries->GetEntries())
        ids.push_back(U32(entry.second.NestedSet(), "ID"));
    return ids;
  }
  // Returns the first column of the first row, or -1 when the query yields no row.
  int64_t Rows(const char *sql) {
    qzsettd::SqliteStatement st(m_store.Db(), sql);
    return st.Step() ? st.Int(0) : -1;
  }
  // Prunes one log until a chunk comes back short; the chunks it took.
  int PruneAll(const qzsettd::LogTable &log, const qzsettd::LogLimits &limits, size_t chunk) {
    int chunks = 0;
    // removed starts equal to chunk, so the first pass always runs. Every call to PruneLog counts
    // as one chunk, and the loop ends once a call removes fewer than chunk entries. With 20
    // entries past the limit and chunks of 7, the calls remove 7, 7 and 6, so the result is 3.
    // When nothing is due, one call removes 0 and the result is 1. A PruneLog failure returns -1
    // at once.
    for (size_t removed = chunk; removed == chunk; ++chunks)
      if (!qzsettd::PruneLog(m_store.Db(), log, limits, uint32_t(time(nullptr)), chunk, removed))
        return -1;
    return chunks;
  }
};

// Both ends are included: Range(21, 30) holds ten ids. A last below first gives an empty vector.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t id = first; id <= last; ++id) out.push_back(id);
  return out;
}

TEST_F(LogKeepingTest, SecretsAreMaskedInTheChangeLogButNotInTheObject) {
  // Builds host settings with two binary secrets, one nested under SysPrep. The non-secret values
  // beside them (buffer size, domain user, host name) must come through masking unchanged.
  auto host = [](const std::string &vdiPassword, const std::string &domPassword) {
    CPropertySetPtr set = Req()
                              .T("HostName", "vdi-1")
                              .B("VDIPassword", vdiPassword)
                              .U("VDIPWBuffSize", 16)
                              .Set("SysPrep", Req()
                                                  .B("Password_Dom", domPassword)
                                                  .U("PassUnicode", 1)
                                                  .T("DomAdminUser", "joiner"));
    return PropertySets::PropertySetToXmlUtf8(set, "RootXML");
  };
  // Two versions, so the update's change entry carries secrets in both Data and NextData.
  const std::string first = host("first-vdi-secret", "first-dom-secret");
  const std::string second = host("second-vdi-secret", "second-dom-secret");
  CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
                           Req().U("Table", 2).T("Name", "host").T("Data", first));
  ASSERT_EQ(ErrCode(r), 0u) << ErrMsg(r);
  const uint32_t id = U32(r, "NewObjID");
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_UPDATEOBJ,
                         Req().U("Table", 2).U("ID", id).T("Data", second))),
            0u);
  // The reporting password is written as narrow text rather than binary. This checks a clear-text
  // secret in a second table, 29.
  const std::string reporting = PropertySets::PropertySetToXmlUtf8(
      Req()
          .U("RprtTyp", 0)
          .Set("RprtngQz", Req().T("RprtSrv", "db").S("RprtPassword", "rprt-secret")),
      "RootXML");
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
                         Req().U("Table", 29).T("Name", "reporting").T("Data", reporting))),
            0u);
  // Bob reads the live object: the stored data still holds the second version's real secrets.
  EXPECT_EQ(Text(Call(m_bob, REMOTESETT_CMD_GETOBJ, Req().U("Table", 2).U("ID", id)), "Data"),
            second)
      << "the object itself keeps its secrets";
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 2).U("ID", id))), 0u);

  const std::vector<CPropertySetPtr> entries = ChangeEntries();
  // Four entries: the host's create, update and delete, and the reporting object's create.
  ASSERT_EQ(entries.size(), 4u);
  for (const CPropertySetPtr &e : entries) {
    // Every secret used here contains the word "secret", so any unmasked value would be caught by
    // the find below whatever its position in the XML.
    for (const char *key : {"Data", "NextData"}) {
      const std::string text = Text(e, key);
      SCOPED_TRACE(std::string(key) + " of entry " + std::to_string(U32(e, "ID")) + ": " + text);
      EXPECT_EQ(text.find("secret"), std::string::npos);
      // An empty field has nothing to parse, and the find above has already passed for it.
      if (text.empty()) continue;
      CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(text, "RootXML");
      ASSERT_TRUE(set);
      // Table 29 holds the reporting object, which has a different shape from the host settings.
      if (U32(e, "TableID") == 29) {
        EXPECT_EQ(Text(Nested(set, "RprtngQz"), "RprtPassword"), qzsettd::kSecretMarker);
        EXPECT_EQ(Text(Nested(set, "RprtngQz"), "RprtSrv"), "db");
        continue;
      }
      EXPECT_EQ(Text(set, "VDIPassword"), qzsettd::kSecretMarker);
      EXPECT_EQ(Text(Nested(set, "SysPrep"), "Password_Dom"), qzsettd::kSecretMarker);
      EXPECT_EQ(U32(set, "VDIPWBuffSize"), 16u);
      EXPECT_EQ(Text(Nested(set, "SysPrep"), "DomAdminUser"), "joiner");
    }
  }
}

// Text with no secret key comes back byte for byte, even when it is not XML. Unreadable text that
// names a secret is replaced whole by the marker, since nothing inside it can be masked
// selectively.
TEST(StoredSecrets, OnlyTheSecretValuesChange) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"<RootXML/>", "<RootXML/>"},
      {"<RootXML><PasswordHint>x</PasswordHint></RootXML>",
       "<RootXML><PasswordHint>x</PasswordHint></RootXML>"},
      {"not xml, no secret", "not xml, no secret"},
      {"<RootXML><Secret>s3", qzsettd::kSecretMarker},  // unreadable: what it hides cannot be told
  };
  for (const auto &c : cases) EXPECT_EQ(qzsettd::MaskSecrets(c.in), c.out) << c.in;
  // In readable XML, each secret element stays in place and only its value becomes the marker.
  const std::string masked =
      qzsettd::MaskSecrets("<RootXML><HttpProxyPwd>p1</HttpProxyPwd><Secret>s2</Secret></RootXML>");
  CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(masked, "RootXML");
  EXPECT_EQ(Text(set, "HttpProxyPwd"), qzsettd::kSecretMarker) << masked;
  EXPECT_EQ(Text(set, "Secret"), qzsettd::kSecretMarker) << masked;
}

TEST_F(LogKeepingTest, PruningKeepsTheNewestEntriesInBoundedChunks) {
  // Thirty creates in table 5 produce change ids 1 to 30.
  for (int i = 0; i < 30; ++i) Create(m_alice, 5, "o" + std::to_string(i));
  // 20 past the limit of 10, 7 at a time: 3 chunks, the last one short.
  EXPECT_EQ(PruneAll(qzsettd::kChangeLogTable, {10, 0}, 7), 3);
  // The newest ten survive.
  EXPECT_EQ(ChangeIds(), Range(21, 30));
  EXPECT_EQ(PruneAll(qzsettd::kChangeLogTable, {10, 0}, 7), 1) << "nothing more to prune";
  EXPECT_EQ(ChangeIds(), Range(21, 30));

  // By age: entries 21 to 25 are made two days old.
  ASSERT_TRUE(m_store.Db().Exec("UPDATE changelog SET time = time - 2 * 86400 WHERE id <= 25"));
  // With no count limit (0) and an age limit of three days, the two-day-old entries 21 to 25 stay.
  EXPECT_EQ(PruneAll(qzsettd::kChangeLogTable, {0, 3}, 7), 1);
  EXPECT_EQ(ChangeIds(), Range(21, 30)) << "younger than three days";
  // An age limit of one day takes exactly the five entries aged by the update above.
  EXPECT_EQ(PruneAll(qzsettd::kChangeLogTable, {0, 1}, 7), 1);
  EXPECT_EQ(ChangeIds(), Range(26, 30));
  // The counters of tables and objects stay: they count changes, not entries.
  EXPECT_EQ(U32(Call(m_alice, REMOTESETT_CMD_GETTABLECOUNTER, Req().U("Table", 5)), "Counter"),
            30u);
}

TEST_F(LogKeepingTest, MessagesArePrunedWithTheirRecipients) {
  // Eight messages get ids 1 to 8, each with two recipients.
  for (int i = 0; i < 8; ++i)
    ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_SENDMSG,
                           Req().T("Message", "m" + std::to_string(i)).T("Users", "bob,carol,"))),
              0u);
  // Only the newest message, 8, is made old.
  ASSERT_TRUE(m_store.Db().Exec("UPDATE messages SET time = time - 10 * 86400 WHERE id = 8"));
  // Change-log limits of {0, 0} leave that log alone. The message count limit of 5 keeps ids 4 to
  // 8, and the seven-day age limit then removes 8.
  EXPECT_TRUE(m_processor->PruneLogs({{0, 0}, {5, 7}, std::chrono::seconds(1)}) == false);
  // The newest five by id, less the one that is ten days old.
  EXPECT_EQ(MessageIds(m_bob), (std::vector<uint32_t>{4, 5, 6, 7}));
  EXPECT_EQ(MessageIds(m_alice), (std::vector<uint32_t>{4, 5, 6, 7}));
  // No recipient row may outlive its message.
  EXPECT_EQ(
      Rows("SELECT COUNT(*) FROM message_recipients WHERE msg NOT IN (SELECT id FROM messages)"),
      0);
  // Four remaining messages times two recipients gives 8, so the trailing comma in "bob,carol,"
  // added no recipient.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM message_recipients"), 8);
}

// Entries written by an earlier version, secrets and all, are masked when
// the store is opened again.
TEST(ChangeLogUpgrade, OldEntriesLoseTheirSecretsOnOpen) {
  // Errors only, so the store's own logging does not clutter the test output.
  qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
  qztest::TempDir dir;
  const std::string file = dir.Path() + "/settings.db";
  {
    qzsettd::SettStore store;
    ASSERT_TRUE(store.Open(file));
    // The row goes straight into SQL with secrets in both data columns, and changelog_state is
    // emptied. Reopening the store must then mask the row.
    ASSERT_TRUE(store.Db().Exec(
        "DELETE FROM changelog_state;"
        "INSERT INTO changelog (site, action, sess, user, tbl, key, time, name, data, next_data)"
        " VALUES (0, 2, 1, 'old', 26, 4, 1, 'mail', "
        "'<RootXML><Password>old-secret</Password></RootXML>',"
        " '<RootXML><Password>new-secret</Password><Host>h</Host></RootXML>')"));
  }
  qzsettd::SettStore store;
  ASSERT_TRUE(store.Open(file));
  qzsettd::ChangeEntry entry;
  bool found = false;
  // The inserted row is the only change entry in the new store, so it has id 1.
  ASSERT_TRUE(store.Catalogue().changeLog.Get(1, entry, found));
  ASSERT_TRUE(found);
  EXPECT_EQ(entry.data.find("secret"), std::string::npos) << entry.data;
  EXPECT_EQ(entry.nextData.find("secret"), std::string::npos) << entry.nextData;
  // Masking keeps the non-secret Host element of the next data.
  EXPECT_NE(entry.nextData.find("<Host"), std::string::npos) << entry.nextData;
}

class RetentionServerTest : public ServerTest {
 protected:
  void SetUp() override {
    // Set before ServerTest::SetUp so the server it starts keeps five change-log entries and
    // prunes every 20 ms.
    m_options.retention.changeLog = {5, 0};
    m_options.retention.interval = std::chrono::milliseconds(20);
    ServerTest::SetUp();
  }
};

TEST_F(RetentionServerTest, TheServicePrunesInTheBackground) {
  auto alice = LogOn("alice", "alice-pw");
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(ErrCode(alice->Request(REMOTESETT_CMD_CREATEOBJ,
                                     Req().U("Table", 5).T("Name", "n").T("Data", "<RootXML/>"))),
              0u);
  // Returns the id of the oldest remaining change entry, or 0 while the log is empty.
  auto first = [&] {
    CPropertySetPtr page =
        alice->Request(REMOTESETT_CMD_GETCHANGELOG, Req().U("LastID", 0).U("NoOfEntries", 1));
    CPropertySetPtr entries = Nested(page, "Entries");
    return entries && !entries->Empty()
               ? U32(entries->GetEntries().begin()->second.NestedSet(), "ID")
               : 0u;
  };
  // Twelve creates give change ids 1 to 12. Keeping five leaves 8 to 12, so the background pruner
  // has run once the oldest is 8.
  EXPECT_TRUE(Eventually([&] { return first() == 8; })) << first();
}

// The keys the service masks, against the model: every value the settings
// classes write through a password cipher, and every clear-text secret the
// service lists, must be found there, and the other way round.
std::string ReadFile(const std::string &path) {
  // A missing file yields an empty string, which simply adds nothing to the model text.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StoredSecrets, TheListMatchesThePasswordsTheModelWrites) {
  // All model sources are joined into one string, which the regexes below search.
  const std::string folder = std::string(QZ_SOURCE_DIR) + "/src/model";
  DIR *dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr) << folder;
  std::string model;
  while (dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The ciphers themselves define the writers; everything else calls them.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".cpp" && name != "PasswordCipher.cpp" &&
        name != "Aes.cpp")
      model += ReadFile(folder + "/" + name);
  }
  closedir(dir);

  std::set<std::string> ciphered;
  // call finds every write, while aes and des read the two call shapes. AES writes name their key
  // in the fourth argument. DES writes take an optional third argument u"suffix", which becomes
  // the key Password_suffix; without it the key is Password.
  const std::regex call(R"re((WriteAesPassword|WritePassword)\s*\()re");
  const std::regex aes(R"re(WriteAesPassword\s*\(\s*\w+\s*,\s*\w+\s*,\s*[\w.]+\s*,\s*"(\w+)")re");
  const std::regex des(R"re(WritePassword\s*\(\s*\w+\s*,\s*[\w.]+\s*(?:,\s*u"(\w*)"\s*)?\))re");
  for (auto it = std::sregex_iterator(model.begin(), model.end(), call);
       it != std::sregex_iterator(); ++it) {
    // Each match is read from its start, over at most 160 characters, with match_continuous. A
    // write whose arguments span more than that, or take another form, fails the test rather than
    // being skipped.
    const std::string rest = model.substr(size_t(it->position()), 160);
    std::smatch m;
    if (std::regex_search(rest, m, aes, std::regex_constants::match_continuous)) {
      ciphered.insert(m[1]);
    } else if (std::regex_search(rest, m, des, std::regex_constants::match_continuous)) {
      ciphered.insert(m[1].length() ? "Password_" + m[1].str() : "Password");
    } else {
      ADD_FAILURE() << "a password write this test cannot read, so cannot check: " << rest;
    }
  }
  // Added here and also collected from the list below, so it must appear on both sides.
  ciphered.insert("RprtPassword");  // clear text, but the reporting account's password

  std::set<std::string> listed;
  // Ciphered keys, plus RprtPassword, must equal what the model writes through ciphers. Every
  // other clear-text key need only appear as a quoted literal somewhere in the model sources.
  for (const qzsettd::SecretKey &secret : qzsettd::kSecretKeys) {
    if (secret.form == qzsettd::SecretForm::kCiphered ||
        std::string(secret.key) == "RprtPassword") {
      listed.insert(secret.key);
    } else {
      EXPECT_NE(model.find(std::string("\"") + secret.key + "\""), std::string::npos)
          << secret.key << " is listed but no settings class writes it";
    }
  }
  // Set equality catches a ciphered write missing from the list and a listed key no cipher writes.
  EXPECT_EQ(listed, ciphered);
}

}  // namespace
}  // namespace qzsettd_test
