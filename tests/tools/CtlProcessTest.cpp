// qzsettctl run as a user runs it: a process with arguments, environment and
// standard input, judged by its exit code and output, against a qzsettd
// started for the test.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/QzsettdService.h"

namespace qztest {
namespace {

// Adds CreateObject to CtlServiceTest, whose SetUp starts a fresh qzsettd for every test, so each
// test begins with empty tables and the objects made here are the only ones.
class CtlAgainstService : public CtlServiceTest {
 protected:
  // Creates an object of table 1 from the terminal-server defaults; its id.
  uint32_t CreateObject(const std::string &name) {
    // The defaults come from a run with no service, since defaults needs no session; --raw keeps
    // the settings text unformatted so it can be sent back unchanged as the new object's data.
    const ProcessResult defaults = RunCtl(nullptr, {"defaults", "1", "--raw"});
    // Zero stands for failure here; callers assert that the returned id is nonzero.
    if (defaults.exitCode != 0) return 0;
    const ProcessResult created =
        Ctl({"create", "1", "--name", name, "--data-file", "-"}, defaults.out);
    EXPECT_EQ(created.exitCode, 0) << Describe(created);
    // Prefixing "0" keeps std::stoul from throwing when the ID element is absent: "" becomes "0"
    // and yields 0, while "17" becomes "017" and still parses in base 10 as 17.
    return static_cast<uint32_t>(std::stoul("0" + XmlField(created.out, "ID")));
  }
};

// Exit code 0 is success and 2 is bad usage, which must be detected before any logon.
TEST(CtlCommandLine, EveryCommandHasHelpAndBadUsageExitsWith2) {
  // Subcommands are written as typed, separated by single spaces, and are split into separate
  // arguments below.
  const char *const commands[] = {
      "get",           "get-pub",     "get-admin",    "enum",       "enum-pub",     "enum-admin",
      "create",        "create-pub",  "create-admin", "update",     "update-admin", "delete",
      "lock",          "unlock",      "locked",       "lock-owner", "icon list",    "icon get",
      "icon create",   "icon delete", "icon find",    "table-data", "value",        "batch",
      "export",        "import",      "server",       "watch",      "defaults",     "pub-default",
      "admin-default", "tables",      "types",        "schema",     "completion"};
  for (const std::string command : commands) {
    std::vector<std::string> args;
    // Splits on spaces: for "icon list" the first pass finds the space at 4 and pushes "icon", the
    // next starts at 5, finds none and pushes "list" to the end, and setting start to npos ends
    // the loop.
    for (size_t start = 0, space; start != std::string::npos;
         start = space == std::string::npos ? space : space + 1) {
      space = command.find(' ', start);
      args.push_back(command.substr(start, space == std::string::npos ? space : space - start));
    }
    args.push_back("--help");
    const ProcessResult help = RunCtl(nullptr, args);
    EXPECT_EQ(help.exitCode, 0) << command << "\n" << Describe(help);
    // rfind with position 0 only matches at the start, so the help must begin with a usage line
    // naming the same command words.
    EXPECT_EQ(help.out.rfind("usage: qzsettctl " + command, 0), 0u) << command << "\n" << help.out;
  }
  const ProcessResult general = RunCtl(nullptr, {"--help"});
  EXPECT_EQ(general.exitCode, 0);
  // Only the general help is required to document the password variable.
  EXPECT_NE(general.out.find("QZSETT_PASSWORD"), std::string::npos);

  // No session is attempted for any of these: they fail before logon.
  const std::vector<std::vector<std::string>> bad{
      {},
      {"frobnicate"},
      {"icon"},
      {"get", "1"},
      {"get", "1", "x"},
      {"get", "1", "2", "3"},
      {"get", "1", "2", "--password", "secret"},
      {"enum", "0x1FFFFFFFF"},
      {"watch", "--count", "-1"},
      {"get", "1", "2", "--json", "--raw"},
  };
  // Every case must fail with code 2 and a message on stderr; the password is empty, so a logon
  // attempt would show as a password prompt, and the missing "Password" text shows none was made.
  for (const auto &args : bad) {
    const ProcessResult r =
        RunCtl(nullptr, args, "", {{"QZSETT_PASSWORD", ""}, {"QZSETT_USER", "nobody"}});
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find("Password"), std::string::npos) << r.err;
  }
}

TEST(CtlDefaults, PrintTheLibrarysDefaultsWithoutAService) {
  const ProcessResult xml = RunCtl(nullptr, {"defaults", "1"});
  ASSERT_EQ(xml.exitCode, 0) << Describe(xml);
  // Without --json or --raw the settings are pretty printed, so the first child starts on a new
  // line indented by two spaces.
  EXPECT_EQ(xml.out.rfind("<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\n  <", 0), 0u)
      << xml.out;

  // --json may come before the command; the type given in hex appears as decimal, 0xFF000003 being
  // 4278190083, and the extra argument becomes ObjectName.
  const ProcessResult json = RunCtl(nullptr, {"--json", "defaults", "0xFF000003", "Filters"});
  ASSERT_EQ(json.exitCode, 0) << Describe(json);
  EXPECT_EQ(json.out,
            "{\n"
            "  \"String\": {\"type\": \"set\", \"value\": {\n"
            "    \"ObjectName\": {\"type\": \"string\", \"value\": \"Filters\"},\n"
            "    \"ObjectType\": {\"type\": \"ui4\", \"value\": 4278190083}\n"
            "  }}\n"
            "}\n");

  // A type with no default is an operation failure, code 1, with the message on stderr and nothing
  // on stdout.
  const ProcessResult unknown = RunCtl(nullptr, {"defaults", "6"});
  EXPECT_EQ(unknown.exitCode, 1) << Describe(unknown);
  EXPECT_NE(unknown.err.find("no default for object type 6"), std::string::npos) << unknown.err;
  EXPECT_TRUE(unknown.out.empty());
}

TEST(CtlDefaults, AdminAndPublishedDefaults) {
  const ProcessResult admin = RunCtl(nullptr, {"admin-default", "--raw"});
  ASSERT_EQ(admin.exitCode, 0) << Describe(admin);
  // admin-default must print byte for byte what defaults prints for type 33.
  EXPECT_EQ(admin.out, RunCtl(nullptr, {"defaults", "33", "--raw"}).out);

  const ProcessResult pub = RunCtl(nullptr, {"pub-default", "2"});
  EXPECT_EQ(pub.exitCode, 0) << Describe(pub);
  // An unknown published kind fails with code 1, like an unknown object type.
  EXPECT_EQ(RunCtl(nullptr, {"pub-default", "8"}).exitCode, 1);
}

// Code 3 covers failures to log on or to reach the server, each with its reason on stderr.
TEST_F(CtlAgainstService, LogonFailuresExitWith3AndSayWhy) {
  const ProcessResult wrong = Ctl({"enum", "1"}, "", {{"QZSETT_PASSWORD", "not the password"}});
  EXPECT_EQ(wrong.exitCode, 3) << Describe(wrong);
  EXPECT_NE(wrong.err.find("refused (error 2)"), std::string::npos) << wrong.err;

  // No password in the environment and no terminal to ask on.
  const ProcessResult none = Ctl({"enum", "1"}, "", {{"QZSETT_PASSWORD", ""}});
  EXPECT_EQ(none.exitCode, 3) << Describe(none);
  EXPECT_NE(none.err.find("no password"), std::string::npos) << none.err;

  // An empty user is a usage error, code 2, not a failed logon.
  const ProcessResult noUser = Ctl({"enum", "1"}, "", {{"QZSETT_USER", ""}});
  EXPECT_EQ(noUser.exitCode, 2) << Describe(noUser);

  // RunCtl is called directly so the credentials are valid while --server points at a loopback
  // port where the connection is expected to fail.
  const ProcessResult closed =
      RunCtl(nullptr, {"--server", "127.0.0.1:1", "enum", "1"}, "", service_.ClientEnv());
  EXPECT_EQ(closed.exitCode, 3) << Describe(closed);
  EXPECT_NE(closed.err.find("cannot connect to 127.0.0.1:1"), std::string::npos) << closed.err;
}

TEST_F(CtlAgainstService, ObjectLifecycleFromCreateToFailedRead) {
  const ProcessResult defaults = RunCtl(nullptr, {"defaults", "1", "--raw"});

  const ProcessResult created =
      Ctl({"create", "1", "--name", "ts-one", "--data-file", "-"}, defaults.out);
  ASSERT_EQ(created.exitCode, 0) << Describe(created);
  const std::string id = XmlField(created.out, "ID");
  ASSERT_FALSE(id.empty()) << created.out;

  // get returns the name given at create and a Data element holding the settings.
  const ProcessResult read = Ctl({"get", "1", id});
  ASSERT_EQ(read.exitCode, 0) << Describe(read);
  EXPECT_EQ(XmlField(read.out, "Name"), "ts-one");
  EXPECT_TRUE(XmlHasElement(read.out, "Data")) << read.out;
  const ProcessResult dataOnly = Ctl({"get", "1", id, "--data-only", "--raw"});
  // --data-only --raw returns the stored settings alone, byte for byte the text sent on create.
  EXPECT_EQ(dataOnly.out, defaults.out);

  const ProcessResult listed = Ctl({"enum", "1"});
  ASSERT_EQ(listed.exitCode, 0) << Describe(listed);
  // ID_0 is the first listed id; in a fresh service the new object is the only one.
  EXPECT_EQ(XmlField(listed.out, "ID_0"), id) << listed.out;

  const ProcessResult updated =
      Ctl({"update", "1", id, "--name", "ts-renamed", "--data", defaults.out});
  ASSERT_EQ(updated.exitCode, 0) << Describe(updated);
  const ProcessResult json = Ctl({"get", "1", id, "--json"});
  ASSERT_EQ(json.exitCode, 0) << Describe(json);
  EXPECT_NE(json.out.find("\"Name\": {\"type\": \"string\", \"value\": \"ts-renamed\"}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"Data\": {\"type\": \"set\", \"value\": {"), std::string::npos)
      << json.out;

  ASSERT_EQ(Ctl({"delete", "1", id}).exitCode, 0);
  const ProcessResult gone = Ctl({"get", "1", id});
  EXPECT_EQ(gone.exitCode, 1) << Describe(gone);
  // A failed read exits 1, names the failing call with a nonzero error code, writes the error
  // record as XML on stderr and prints nothing on stdout.
  EXPECT_NE(gone.err.find("Sett_GetObj failed, error code "), std::string::npos) << gone.err;
  EXPECT_EQ(gone.err.find("error code 0\n"), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find("<RootXML"), std::string::npos) << gone.err;  // the error record
  EXPECT_TRUE(gone.out.empty());
}

TEST_F(CtlAgainstService, LockHeldByOneSessionMakesAnotherFail) {
  const uint32_t id = CreateObject("locked-one");
  ASSERT_NE(id, 0u);
  const std::string idText = std::to_string(id);

  // The holder is a separate qzsettctl process, so its session and lock are distinct from the
  // sessions of the Ctl calls below, though all log on as the same user.
  ChildProcess holder;
  std::map<std::string, std::string> env = service_.ClientEnv();
  ASSERT_TRUE(holder.Start(
      {QzsettctlPath(), "--server", service_.Server(), "lock", "1", idText, "--hold"}, env));
  // Waiting for the holder's message ensures the lock is taken before the other sessions check it;
  // otherwise the checks could run first and find it free.
  ASSERT_TRUE(holder.WaitForOutput("holding the lock", 60000, true)) << holder.Err();

  const ProcessResult locked = Ctl({"locked", "1", idText});
  ASSERT_EQ(locked.exitCode, 0) << Describe(locked);
  EXPECT_EQ(XmlField(locked.out, "Locked"), "1");
  const ProcessResult owner = Ctl({"lock-owner", "1", idText});
  ASSERT_EQ(owner.exitCode, 0) << Describe(owner);
  // The reported owner is the same account the other sessions use, yet their update below is still
  // refused.
  EXPECT_EQ(XmlField(owner.out, "LockOwner"), QzsettdService::kUser);
  const ProcessResult refused =
      Ctl({"update", "1", idText, "--name", "stolen", "--data", "<RootXML/>"});
  EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
  EXPECT_NE(refused.err.find("Sett_UpdateObj failed, error code"), std::string::npos)
      << refused.err;

  // SIGTERM ends the hold; the holder must release the lock, say so and exit 0 rather than die
  // from the signal.
  holder.Signal(SIGTERM);
  const ProcessResult ended = holder.Wait(60000);
  EXPECT_EQ(ended.exitCode, 0) << Describe(ended);
  EXPECT_NE(ended.err.find("lock released"), std::string::npos) << ended.err;

  // Once released, the lock reads as free and another session can update the object.
  const ProcessResult free = Ctl({"locked", "1", idText});
  EXPECT_EQ(XmlField(free.out, "Locked"), "0") << Describe(free);
  EXPECT_EQ(Ctl({"update", "1", idText, "--name", "mine-now", "--data", "<RootXML/>"}).exitCode, 0);
}

TEST_F(CtlAgainstService, WatchPrintsAnotherSessionsChange) {
  const uint32_t id = CreateObject("watched");
  ASSERT_NE(id, 0u);

  ChildProcess watcher;
  ASSERT_TRUE(watcher.Start(
      {QzsettctlPath(), "--server", service_.Server(), "watch", "--count", "1", "--timeout", "60"},
      service_.ClientEnv()));
  // The update must come only after the watcher reports it is watching, or the change could happen
  // first and the watcher would wait until its timeout.
  ASSERT_TRUE(watcher.WaitForOutput("watching for changes", 60000, true)) << watcher.Err();
  ASSERT_EQ(Ctl({"update", "1", std::to_string(id), "--name", "changed", "--data", "<RootXML/>"})
                .exitCode,
            0);

  // The 90-second wait outlasts the watcher's own 60-second timeout, so the watcher's exit, not
  // this wait, decides the outcome.
  const ProcessResult seen = watcher.Wait(90000);
  ASSERT_EQ(seen.exitCode, 0) << Describe(seen);
  // The change record names the table, the object id and an action.
  EXPECT_EQ(XmlField(seen.out, "Table"), "1") << seen.out;
  EXPECT_EQ(XmlField(seen.out, "ID"), std::to_string(id)) << seen.out;
  EXPECT_TRUE(XmlHasElement(seen.out, "Action")) << seen.out;
}

TEST_F(CtlAgainstService, WatchTimesOutWhenNothingChanges) {
  // With a 1-second timeout and no changes, the watcher exits 1 reporting how many of the wanted
  // changes it saw, here 0 of 1.
  const ProcessResult quiet = Ctl({"watch", "--count", "1", "--timeout", "1"});
  EXPECT_EQ(quiet.exitCode, 1) << Describe(quiet);
  EXPECT_NE(quiet.err.find("timed out after 0 of 1"), std::string::npos) << quiet.err;
}

TEST_F(CtlAgainstService, BatchCommitsJobsAndRejectsBadFiles) {
  // The job file comes on stdin; the comment line is skipped, so Jobs counts the two job lines.
  const ProcessResult done = Ctl(
      {"batch"}, "# two changes\nint 26 MaxSessions 0 10\nstr 26 CompanyName \"\" \"Acme Ltd\"\n");
  ASSERT_EQ(done.exitCode, 0) << Describe(done);
  EXPECT_EQ(XmlField(done.out, "Jobs"), "2");

  // "-" also means stdin; a non-numeric value makes the whole file a usage error, code 2, naming
  // the bad line.
  const ProcessResult bad = Ctl({"batch", "-"}, "int 26 MaxSessions 0 ten\n");
  EXPECT_EQ(bad.exitCode, 2) << Describe(bad);
  EXPECT_NE(bad.err.find("line 1"), std::string::npos) << bad.err;
}

TEST_F(CtlAgainstService, ExportWritesInsideTheExportsFolderOnly) {
  ASSERT_NE(CreateObject("exported"), 0u);
  const std::string inside = service_.DataDir() + "/exports/export.xml";
  // Exports are allowed under the exports folder inside the service's data directory.
  const ProcessResult exported = Ctl({"export", inside});
  ASSERT_EQ(exported.exitCode, 0) << Describe(exported);
  // std::filesystem::file_size throws when the file is missing, which fails the test as well.
  EXPECT_GT(std::filesystem::file_size(inside), 0u);
  // The file just written must import back without error.
  const ProcessResult imported = Ctl({"import", inside});
  EXPECT_EQ(imported.exitCode, 0) << Describe(imported);

  const std::string outside = service_.DataDir() + "/outside.xml";  // the data folder, not exports/
  const ProcessResult refused = Ctl({"export", outside});
  EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
  EXPECT_NE(refused.err.find("Sett_Export failed, error code"), std::string::npos) << refused.err;
  // A refused export must leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// A 16x16 32-bit icon file: directory, entry, bitmap header, pixels, mask.
std::string TinyIcon() {
  // Builds the icon byte by byte in little-endian order, the layout icon and bitmap headers use.
  std::string ico;
  // Writes the low byte first.
  auto u16 = [&](uint16_t v) {
    ico += char(v & 0xFF);
    ico += char(v >> 8);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) ico += char((v >> (8 * i)) & 0xFF);
  };
  // The image is a 40-byte bitmap header, 16 by 16 pixels of 4 bytes (1024) and a mask of 16 rows
  // of 4 bytes (64): 1128 bytes in all.
  const uint32_t imageSize = 40 + 16 * 16 * 4 + 16 * 4;
  // Directory header: reserved zero, type 1 for an icon, one image.
  u16(0);
  u16(1);
  u16(1);
  // Directory entry: width 16, height 16, no palette, reserved zero, then one plane and 32 bits
  // per pixel.
  ico += char(16);
  ico += char(16);
  ico += char(0);
  ico += char(0);
  u16(1);
  u16(32);
  u32(imageSize);
  // The image starts right after the 6-byte directory header and the 16-byte entry, at offset 22.
  u32(22);
  u32(40);
  u32(16);
  // The bitmap height is 32, twice the icon's 16, because icon bitmaps count the mask rows as
  // well.
  u32(32);
  u16(1);
  u16(32);
  u32(0);
  // Size of the pixel data alone: 16 * 16 * 4 = 1024.
  u32(16 * 16 * 4);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  // Each pixel is four bytes ending in 0xFF; the first byte follows p, so all 256 pixels differ
  // and a misplaced byte shows up in the comparisons below.
  for (int p = 0; p < 16 * 16; ++p) {
    ico += char(p);
    ico += char(0x40);
    ico += char(0x80);
    ico += char(0xFF);
  }
  // The mask is all zero: each 16-pixel row needs 2 bytes, padded to 4.
  ico.append(16 * 4, '\0');
  return ico;
}

TEST_F(CtlAgainstService, IconsRoundTrip) {
  const std::string icon = TinyIcon();
  const std::string iconFile = service_.Folder() + "/tiny.ico";
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before qzsettctl reads it.
  std::ofstream(iconFile, std::ios::binary) << icon;

  const ProcessResult created = Ctl({"icon", "create", iconFile});
  ASSERT_EQ(created.exitCode, 0) << Describe(created);
  const std::string id = XmlField(created.out, "ID");
  const ProcessResult listed = Ctl({"icon", "list"});
  // In a fresh service the created icon is the only one listed.
  EXPECT_EQ(XmlField(listed.out, "ID_0"), id) << Describe(listed);

  const std::string copy = service_.Folder() + "/copy.ico";
  const ProcessResult fetched = Ctl({"icon", "get", id, "--out", copy});
  ASSERT_EQ(fetched.exitCode, 0) << Describe(fetched);
  std::ifstream in(copy, std::ios::binary);
  // The fetched copy must match the original byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), icon);
  const std::string md5 = XmlField(fetched.out, "MD5");
  ASSERT_FALSE(md5.empty()) << fetched.out;
  // Without --out the icon bytes go to standard output.
  const ProcessResult stdoutCopy = Ctl({"icon", "get", id});
  EXPECT_EQ(stdoutCopy.out, icon);

  // The MD5 reported by get must find the same icon.
  const ProcessResult found = Ctl({"icon", "find", md5});
  EXPECT_EQ(XmlField(found.out, "ID"), id) << Describe(found);

  const std::string png = service_.Folder() + "/icon.png";
  const ProcessResult converted = Ctl({"icon", "get", id, "--png", png});
  ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
  std::ifstream pngIn(png, std::ios::binary);
  const std::string pngBytes(std::istreambuf_iterator<char>(pngIn), {});
  // The converted file must begin with the 8-byte PNG signature.
  EXPECT_EQ(pngBytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  ASSERT_EQ(Ctl({"icon", "delete", id}).exitCode, 0);
  // After deletion, fetching the icon fails with code 1.
  EXPECT_EQ(Ctl({"icon", "get", id, "--out", copy}).exitCode, 1);
}

TEST_F(CtlAgainstService, PublishedObjectsAndAdministrators) {
  // The service keeps settings as opaque text; any property-set XML will do.
  const std::string settings =
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Enabled "
      "dt:dt=\"ui4\">1</Enabled></RootXML>";

  // The published object is created under parent 0, which get-pub reports back as ParentID.
  const ProcessResult pub = Ctl({"create-pub", "0", "2", "--name", "Editor", "--data", settings});
  ASSERT_EQ(pub.exitCode, 0) << Describe(pub);
  const std::string pubId = XmlField(pub.out, "ID");
  EXPECT_EQ(XmlField(Ctl({"enum-pub", "0"}).out, "ID_0"), pubId);
  const ProcessResult pubRead = Ctl({"get-pub", pubId});
  ASSERT_EQ(pubRead.exitCode, 0) << Describe(pubRead);
  EXPECT_EQ(XmlField(pubRead.out, "Name"), "Editor");
  EXPECT_EQ(XmlField(pubRead.out, "ParentID"), "0");

  const ProcessResult admin =
      Ctl({"create-admin", "bob", "--sid", "S-1-5-21-7", "--data", settings});
  ASSERT_EQ(admin.exitCode, 0) << Describe(admin);
  const std::string adminId = XmlField(admin.out, "ID");
  // The id is matched as the whole text of some element, without depending on the element names
  // enum-admin uses.
  EXPECT_NE(Ctl({"enum-admin"}).out.find(">" + adminId + "<"), std::string::npos);
  // The update changes only the SID; the read below must show the new one.
  ASSERT_EQ(
      Ctl({"update-admin", adminId, "bob", "--sid", "S-1-5-21-8", "--data", settings}).exitCode, 0);
  const ProcessResult adminRead = Ctl({"get-admin", adminId});
  ASSERT_EQ(adminRead.exitCode, 0) << Describe(adminRead);
  EXPECT_EQ(XmlField(adminRead.out, "Name"), "bob");
  EXPECT_EQ(XmlField(adminRead.out, "SID"), "S-1-5-21-8");
}

TEST_F(CtlAgainstService, ServerAddressAndTableData) {
  const ProcessResult server = Ctl({"server"});
  ASSERT_EQ(server.exitCode, 0) << Describe(server);
  // The service listens on loopback, so that is the address reported.
  EXPECT_EQ(XmlField(server.out, "Address"), "127.0.0.1");
  const ProcessResult data = Ctl({"table-data", "1"});
  EXPECT_EQ(data.exitCode, 0) << Describe(data);
}

}  // namespace
}  // namespace qztest
