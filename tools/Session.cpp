/*
 * Validates the --server address, gathers the user and password, then initialises the library and
 * connects, storing the handle in the command context. OpenSession checks the address before
 * asking for credentials, so a malformed server is reported without a password prompt. The
 * password is wiped right after Sett_Connect, whether or not it succeeded. On failure it merges
 * the Connect error argument with the thread's error code and record message into one line, then
 * shuts the library down. CloseSession acts only while a session is held.
 */
#include "Session.h"

#include <cstdlib>
#include <iostream>

#include "Output.h"
#include "Password.h"
#include "XmlForm.h"
#include "qzsett/Codes.h"

namespace qzctl {

namespace {

// "HOST", "HOST:PORT" or "[IPv6]:PORT" with a port from 1 to 65535, as the
// library takes it (a text with more than one colon and no brackets is a
// bare IPv6 address, taken whole).
bool IsServerAddress(const std::string &server) {
  std::string host, port;
  // In bracketed form the host is the text inside the brackets, and anything after ']' must be ':'
  // plus a non-empty port. For example, "[::1]:8080" gives host "::1" and port "8080", while
  // "[::1]x" and "[::1]:" fail.
  if (!server.empty() && server[0] == '[') {
    const size_t close = server.find(']');
    if (close == std::string::npos) return false;
    host = server.substr(1, close - 1);
    const std::string rest = server.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
    if (!rest.empty() && port.empty()) return false;
  } else {
    // With exactly one colon the text splits, so "db:5000" gives "db" and "5000". With none or
    // several, as in "fe80::1", the whole text is the host and no port is checked.
    const size_t colon = server.find(':');
    const bool oneColon =
        colon != std::string::npos && server.find(':', colon + 1) == std::string::npos;
    host = oneColon ? server.substr(0, colon) : server;
    if (oneColon) {
      port = server.substr(colon + 1);
      if (port.empty()) return false;
    }
  }
  if (host.empty()) return false;
  if (port.empty()) return true;
  // Allowing at most five digits keeps stoul well inside unsigned long, so it cannot throw. The
  // range check then rejects "0" and "99999".
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(port);
  return value >= 1 && value <= 65535;
}

// Why the failed Sett_Connect of this thread gave no session: the library's
// code and the "Msg" of its record.
void ConnectFailure(int &code, std::string &message) {
  code = 0;
  message.clear();
  // When the library recorded no code for this thread, code stays 0 and message stays empty. The
  // caller treats 0 as "no detail".
  if (!Sett_GetErrorCode(nullptr, &code)) return;
  char *record = nullptr;
  if (Sett_GetErrorInfo(nullptr, &record)) message = RecordMessage(TakeText(record));
}

// The record's text without a lead-in that repeats what the line says.
std::string WithoutLeadIn(const std::string &message, const std::string &leadIn) {
  // rfind at position 0 is a prefix test. "Cannot connect to h: refused" with lead-in "Cannot
  // connect to h: " gives "refused", and text without the prefix is returned whole.
  return message.rfind(leadIn, 0) == 0 ? message.substr(leadIn.size()) : message;
}

}  // namespace

int AskCredentials(const CommandContext &context, const std::string &server, std::string &user,
                   std::string &password) {
  user.clear();
  if (const std::string *userOption = context.args.Value("user")) {
    user = *userOption;
  } else if (const char *fromEnv = std::getenv("QZSETT_USER")) {
    user = fromEnv;
  }
  if (user.empty()) {
    std::cerr << "qzsettctl: no user name: give --user NAME or set QZSETT_USER\n";
    return kExitUsage;
  }
  std::string why;
  if (!ReadPassword("Password for " + user + "@" + server + ": ", password, why)) {
    std::cerr << "qzsettctl: " << why << "\n";
    return kExitNoSession;
  }
  return kExitOk;
}

int ServerAddress(const CommandContext &context, std::string &server) {
  const std::string *serverOption = context.args.Value("server");
  server = serverOption ? *serverOption : "127.0.0.1";
  if (IsServerAddress(server)) return kExitOk;
  std::cerr << "qzsettctl: --server '" << server
            << "' is not HOST, HOST:PORT or [IPv6]:PORT (a port from 1 to 65535)\n";
  return kExitUsage;
}

int OpenSession(CommandContext &context) {
  std::string server;
  if (const int status = ServerAddress(context, server); status != kExitOk) return status;
  std::string user, password;
  if (const int status = AskCredentials(context, server, user, password); status != kExitOk)
    return status;
  if (!Sett_Init()) {
    WipeString(password);
    std::cerr << "qzsettctl: the library could not start (TLS libraries missing)\n";
    return kExitNoSession;
  }
  int error = 0;
  // Only the library handle is kept. The password buffer is wiped on the next line on every path.
  context.session = Sett_Connect(user.c_str(), password.c_str(), server.c_str(), &error);
  WipeString(password);
  if (context.session) return kExitOk;

  int cause = 0;
  std::string message;
  ConnectFailure(cause, message);
  // The thread's detailed code is preferred for the number shown. The Connect error argument is
  // used only when no detailed code was recorded.
  if (cause == 0) cause = error;
  const std::string said = message.empty() ? std::string() : ": " + message;
  // The Connect error argument picks the wording, while cause supplies the number printed in most
  // branches.
  switch (error) {
    case qzsett::kConnectNoConnection:
      std::cerr << "qzsettctl: cannot connect to " << server << " (error " << cause << ")"
                << (message.empty()
                        ? ""
                        : ": " + WithoutLeadIn(message, "Cannot connect to " + server + ": "))
                << "\n";
      break;
    case qzsett::kConnectLogonFailed:
      // The service refused the logon with its own code; the library's own
      // codes (from 1001) mean the logon never got its answer.
      if (cause < QZSETT_ERR_BAD_ADDRESS)
        std::cerr << "qzsettctl: logon as " << user << " to " << server << " refused (error "
                  << cause << ")" << said << "\n";
      else
        std::cerr << "qzsettctl: logon as " << user << " to " << server << " failed (error "
                  << cause << ")" << said << "\n";
      break;
    default:
      std::cerr << "qzsettctl: no session with " << server << " (error " << error << ")" << said
                << "\n";
  }
  // Sett_Init succeeded above and no session exists for CloseSession to handle, so this failure
  // path must shut the library down itself.
  Sett_Shutdown();
  return kExitNoSession;
}

void CloseSession(CommandContext &context) {
  if (!context.session) return;
  Sett_Disconnect(context.session);
  context.session = nullptr;
  // The library is shut down only after the session is disconnected and the handle cleared, so a
  // second CloseSession returns early.
  Sett_Shutdown();
}

}  // namespace qzctl
