// qzsettctl.exe as a Windows user runs it: a process with arguments and
// environment, judged by its exit code and output, against the qzsettd that
// scripts/windows starts on the Linux side of loopback (QZ_REMOTE_SERVER,
// QZ_REMOTE_PIN, QZ_REMOTE_PASSWORD).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// An unset variable comes back empty, so callers test empty() instead of null.
std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// The file is read in binary, with no newline translation. A file that cannot be opened reads as
// an empty string.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// qzsettctl.exe beside this program, as the build puts them.
fs::path CtlProgram() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A null module handle names the running program, so the tool is looked for in the test's own
  // folder.
  return fs::path(self).parent_path() / "qzsettctl.exe";
}

// The handle is inheritable so that a child started with inheritance can write to it.
// CREATE_ALWAYS truncates output left by an earlier run, and the sharing flags let Out() and Err()
// read while the child writes.
HANDLE InheritableFile(const fs::path &path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A started qzsettctl.exe whose output goes to files.
class CtlProcess {
 public:
  // If the start fails, process_ stays null, so Started() is false and Wait returns -1.
  CtlProcess(const fs::path &folder, const std::string &name, const std::string &args)
      : out_(folder / (name + ".out")), err_(folder / (name + ".err")) {
    HANDLE out = InheritableFile(out_), err = InheritableFile(err_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The program path is quoted because folders may hold spaces. The arguments are appended as
    // given, so a space inside one splits it.
    std::wstring line = L"\"" + CtlProgram().wstring() + L"\" " + fs::path(args).wstring();
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command-line buffer, hence the mutable string. Inheriting
    // handles is what passes the output files on.
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
    // The parent's copies are closed on success and on failure alike, since the child holds its
    // own inherited ones.
    CloseHandle(out);
    CloseHandle(err);
  }
  // A child still running is killed with code 99, for example a watch left behind when an
  // assertion returns early.
  ~CtlProcess() {
    if (process_) {
      TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
  }

  bool Started() const { return process_ != nullptr; }
  // The exit code, or -1 when it has not ended within timeoutMs.
  int Wait(DWORD timeoutMs = 60000) {
    // On a timeout the handle is kept, so the destructor still terminates the child.
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    // Once the code is read, process_ is cleared, so a later Wait returns -1 and the destructor
    // does nothing.
    CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
  }
  // Output is read from the files, so it can be polled while the child runs.
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  fs::path out_, err_;
  HANDLE process_ = nullptr;
};

class CtlRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the process id, so test programs running at once do not share
    // files.
    folder_ = fs::temp_directory_path() / ("qzctl" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    server_ = Env("QZ_REMOTE_SERVER");
    ASSERT_FALSE(server_.empty())
        << "QZ_REMOTE_SERVER names no qzsettd (scripts/windows starts one)";
    // The service's pin, as a front end's installer writes it; qzsettctl reads it like the library.
    const fs::path registry = folder_ / "qzsett.reg";
    // Children inherit this environment, so qzsettctl reads the pin from this file and takes its
    // password from QZSETT_PASSWORD rather than the command line.
    std::ofstream(registry, std::ios::binary)
        << "Windows Registry Editor Version "
           "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n"
           "\"TlsPinSHA256\"=\""
        << Env("QZ_REMOTE_PIN") << "\"\r\n";
    _putenv_s("QZ_REGISTRY_FILE", registry.string().c_str());
    _putenv_s("QZSETT_PASSWORD", Env("QZ_REMOTE_PASSWORD").c_str());
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(folder_, ec);
  }

  // Runs qzsettctl to its end; the exit code.
  int Run(const std::string &name, const std::string &args, std::string &out, std::string &err) {
    CtlProcess process(folder_, name, args);
    // EXPECT is used here because an ASSERT needs a void function.
    EXPECT_TRUE(process.Started()) << CtlProgram();
    const int code = process.Wait();
    out = process.Out();
    err = process.Err();
    return code;
  }
  std::string Remote(const std::string &args) {
    return "--server " + server_ + " --user admin " + args;
  }

  // Creates a terminal server from the defaults; its id, or empty.
  std::string CreateObject(const std::string &name) {
    std::string out, err;
    // The raw output of defaults for table 1 becomes the new object's data file.
    if (Run("defaults", "defaults 1 --raw", out, err) != 0) return "";
    std::ofstream(folder_ / "data.xml", std::ios::binary) << out;
    const std::string dataFile = (folder_ / "data.xml").string();
    // The path is passed unquoted, so a space in it would split the argument.
    EXPECT_EQ(dataFile.find(' '), std::string::npos) << dataFile;
    const int code = Run(
        "create", Remote("--json create 1 --name " + name + " --data-file " + dataFile), out, err);
    EXPECT_EQ(code, 0) << out << err;
    std::smatch id;
    // The ID's number is captured from the JSON. For example, "ID": {"type": "ui4", "value": 42}
    // gives "42", and no match gives an empty string.
    if (!std::regex_search(
            out, id, std::regex("\"ID\": \\{\"type\": \"[a-z0-9]+\", \"value\": ([0-9]+)\\}")))
      return "";
    return id[1];
  }

  fs::path folder_;
  std::string server_;
};

TEST_F(CtlRemote, HelpListsTheCommandsWithoutASession) {
  std::string out, err;
  ASSERT_EQ(Run("help", "--help", out, err), 0) << err;
  for (const char *expected : {"watch", "defaults", "QZSETT_PASSWORD"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  // An unknown command exits with 2 and explains itself on stderr.
  EXPECT_EQ(Run("bad", "no-such-command", out, err), 2);
  EXPECT_FALSE(err.empty());
}

TEST_F(CtlRemote, CreatesReadsAndDeletesAnObject) {
  const std::string id = CreateObject("ctl-win");
  ASSERT_FALSE(id.empty());
  std::string out, err;
  ASSERT_EQ(Run("get", Remote("--json get 1 " + id), out, err), 0) << err;
  EXPECT_NE(out.find("\"Name\": {\"type\": \"string\", \"value\": \"ctl-win\"}"), std::string::npos)
      << out;
  ASSERT_EQ(Run("delete", Remote("delete 1 " + id), out, err), 0) << err;
  // Reading a deleted object exits with 1.
  EXPECT_EQ(Run("gone", Remote("get 1 " + id), out, err), 1);
  EXPECT_NE(err.find("Sett_GetObj failed"), std::string::npos) << err;
}

TEST_F(CtlRemote, WrongPasswordEndsWithoutASession) {
  // SetUp resets the password for every test, so this change only affects this one.
  _putenv_s("QZSETT_PASSWORD", "not-the-password");
  std::string out, err;
  EXPECT_EQ(Run("wrong", Remote("enum 1"), out, err), 3);
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
}

// The notification crosses from the session's thread to the main thread by
// the wakeup event.
TEST_F(CtlRemote, WatchPrintsAChangeMadeByAnotherProcess) {
  // The watch runs alongside the test, and --count 1 makes it exit 0 after one change.
  CtlProcess watch(folder_, "watch", Remote("--json watch --count 1 --timeout 120"));
  ASSERT_TRUE(watch.Started());
  // The handler is in place once the watch says so.
  for (int i = 0; i < 600 && watch.Err().find("watching for changes") == std::string::npos; ++i)
    Sleep(100);
  ASSERT_NE(watch.Err().find("watching for changes"), std::string::npos) << watch.Err();
  const std::string id = CreateObject("ctl-watched");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(watch.Wait(), 0) << watch.Err();
  const std::string out = watch.Out();
  EXPECT_NE(out.find("\"Table\": {\"type\": \"ui4\", \"value\": 1}"), std::string::npos) << out;
  EXPECT_NE(out.find("\"ID\": {\"type\": \"ui4\", \"value\": " + id + "}"), std::string::npos)
      << out;
  std::string ignored;
  // The result is ignored, so both out and err can share one string.
  Run("cleanup", Remote("delete 1 " + id), ignored, ignored);
}

}  // namespace
