// qzsettd as an object: the store, the command processor, the TLS listener
// and the client connections. Start it (on port 0 for any free port), talk to
// it over TLS, Stop it; the destructor stops it too.
//
// Threads: one accepting thread, owned here, and per connection a worker
// thread and a channel reading thread, owned by the connection. Stop ends
// them all before it returns. The accepting thread also admits connections
// within the limits and drops those that do not log on in time.
//
// The data folder is locked while the server runs: a second server on the
// same folder, in this process or another, does not start.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "commands/CommandProcessor.h"
#include "connection/ConnectionLimits.h"
#include "connection/LogonBackoff.h"
#include "connection/ServiceConnection.h"
#include "net/ServerListener.h"
#include "net/TlsContext.h"
#include "startup/DataFolderLock.h"
#include "startup/ServerIdentity.h"
#include "store/SettStore.h"

namespace qzsettd {

constexpr uint16_t kDefaultPort = 20001;

struct ServerOptions {
  std::string listenHost = "127.0.0.1";
  uint16_t port = kDefaultPort;  // 0: any free port
  std::string dataDir;           // accounts, certificate, lock, exports folder; created if missing
  std::string dbFile;            // empty: the store lives in memory
  std::string certFile;          // both empty: self-signed certificate in dataDir
  std::string keyFile;
  AdmissionLimits limits;
  LogonBackoff::Settings backoff;
  ServiceConnection::Settings connection;
  ProcessorSettings processor;
  // How long a stop waits for commands under way and for their replies.
  std::chrono::milliseconds stopGrace{1500};
  LogRetention retention;
};

class SettServer {
 public:
  SettServer() = default;
  ~SettServer() { Stop(); }
  SettServer(const SettServer &) = delete;
  SettServer &operator=(const SettServer &) = delete;

  bool Start(const ServerOptions &options, std::string &error);
  // Closes the listener, cuts short an import or long batch under way
  // (rolled back, and its caller told so), lets the replies of the
  // commands under way go out (within stopGrace), then drops every
  // connection and joins every thread.
  void Stop();

  uint16_t Port() const { return m_port; }
  const std::string &CertificatePem() const { return m_identity.certPem; }
  const std::string &CertificatePin() const { return m_identity.pinSha256; }
  const std::string &ExportsDir() const { return m_exportsDir; }
  size_t ConnectionCount();

 private:
  // Start once the data folder is locked.
  bool StartLocked(std::string &error);
  void AcceptLoop();
  void AdmitConnection(int fd);
  void DropLateLogons();
  void ReapFinished();
  void Broadcast(const ServiceConnection &sender, const std::vector<ObjectChange> &changes);
  // Each message to the connection whose session it names, if it is still there.
  void Deliver(const std::vector<MessageDelivery> &messages);
  void Wake();
  // The pruning thread: a chunk of the logs at a time until none is left,
  // then a rest of retention.interval; ends at Stop.
  void PruneLoop();
  void StopPruning();

  ServerOptions m_options;
  DataFolderLock m_folderLock;
  std::string m_exportsDir;
  ServerIdentity m_identity;
  SettStore m_store;
  std::unique_ptr<CommandProcessor> m_processor;
  qz::TlsServerContext m_tls;
  qz::CQzServerListener m_listener;
  uint16_t m_port = 0;
  int m_wakeFds[2] = {-1, -1};  // self-pipe: stop requests and finished connections
  std::thread m_acceptThread;
  std::thread m_pruneThread;
  std::mutex m_pruneMutex;
  std::condition_variable m_pruneWake;
  bool m_pruneStop = false;  // guarded by m_pruneMutex
  std::mutex m_stopMutex;    // serialises Start and Stop
  bool m_running = false;    // guarded by m_stopMutex

  std::mutex m_connectionsMutex;
  std::list<std::unique_ptr<ServiceConnection>>
      m_connections;        // guarded by m_connectionsMutex, accept order
  bool m_stopping = false;  // guarded by m_connectionsMutex
};

}  // namespace qzsettd
