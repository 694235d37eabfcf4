#include "Session.h"

#include <cstdlib>
#include <iostream>

#include "Password.h"

namespace qzctl {

int OpenSession(CommandContext &context) {

  const std::string *serverOption = context.args.Value("server");
  const std::string server = serverOption ? *serverOption : "127.0.0.1";
  std::string user;
  if (const std::string *userOption = context.args.Value("user")) {
    user = *userOption;
  } else if (const char *fromEnv = std::getenv("QZSETT_USER")) {
    user = fromEnv;
  }
  if (user.empty()) {
    std::cerr << "qzsettctl: no user name: give --user NAME or set QZSETT_USER\n";
    return kExitUsage;
  }
  std::string password;
  std::string why;
  if (!ReadPassword("Password for " + user + "@" + server + ": ", password, why)) {
    std::cerr << "qzsettctl: " << why << "\n";
    return kExitNoSession;
  }
  if (!Sett_Init()) {
    WipeString(password);
    std::cerr << "qzsettctl: the library could not start (TLS libraries missing)\n";
    return kExitNoSession;
  }
  int error = 0;
  context.session = Sett_Connect(user.c_str(), password.c_str(), server.c_str(), &error);
  WipeString(password);
  if (context.session) return kExitOk;

  switch (error) {
    case 1:
      std::cerr << "qzsettctl: cannot connect to " << server << " (error 1)\n";
      break;
    case 2:
      std::cerr << "qzsettctl: logon as " << user << " to " << server << " refused (error 2)\n";
      break;
    default:
      std::cerr << "qzsettctl: no session with " << server << " (error " << error << ")\n";
  }
  Sett_Shutdown();
  return kExitNoSession;
}

void CloseSession(CommandContext &context) {
  if (!context.session) return;
  Sett_Disconnect(context.session);
  context.session = nullptr;
  Sett_Shutdown();
}

}  // namespace qzctl
