/*
 * Runs the server from start to stop. Start checks the options and locks the data folder;
 * StartLocked then loads the identity, opens the store, builds the processor, listens and creates
 * the self-pipe before it starts a pruning thread and an accepting thread. The accepting thread
 * polls the listener and the wake pipe at least every half second, reaps finished connections,
 * drops late logons and admits new sockets under m_connectionsMutex. Connections report back
 * through callbacks: object changes go to Broadcast, server messages to Deliver, and a finishing
 * worker calls Wake so that it is reaped at once. Stop undoes Start in reverse order.
 */
#include "connection/SettServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ServiceLog.h"
#include "startup/DataPath.h"

namespace qzsettd {
namespace {

// How often the accepting thread looks for connections past their deadline.
constexpr int kSweepIntervalMs = 500;

// The files a client's export or import must never touch.
std::vector<OwnedFile> OwnedFiles(const ServerOptions &o, const std::string &lockFile) {
  // The data folder's own files come first, so that a path given to an export or import cannot
  // overwrite the server's state.
  const std::string dir = o.dataDir + "/";
  std::vector<OwnedFile> owned = {
      {dir + kAccountsFileName, "the accounts file"},
      {dir + kAccountsFileName + ".tmp", "the accounts file being written"},
      {lockFile, "the lock file"},
      {dir + kSelfSignedCertName, "the TLS certificate"},
      {dir + kSelfSignedKeyName, "the TLS key"},
  };
  // A given certificate or key may lie outside the data folder, so it is listed by its own path as
  // well as the self-signed names.
  if (!o.certFile.empty()) owned.push_back({o.certFile, "the TLS certificate"});
  if (!o.keyFile.empty()) owned.push_back({o.keyFile, "the TLS key"});
  // An in-memory store (empty dbFile) has no file to protect; with a file, its side files are
  // listed too, such as "store.db-wal", "store.db-shm" and "store.db-journal" for "store.db".
  if (!o.dbFile.empty()) {
    owned.push_back({o.dbFile, "the settings database"});
    for (const char *suffix : {"-wal", "-shm", "-journal"})
      owned.push_back({o.dbFile + suffix, "a journal of the settings database"});
  }
  return owned;
}

}  // namespace

bool SettServer::Start(const ServerOptions &options, std::string &error) {
  // Holding m_stopMutex for the whole start keeps a concurrent Stop from seeing a half-built
  // server.
  std::lock_guard<std::mutex> stopLock(m_stopMutex);
  if (m_running) {
    error = "already running";
    return false;
  }
  // Options are copied before they are checked; a refused start leaves m_running false, so neither
  // Stop nor the destructor tears anything down.
  m_options = options;
  if (m_options.dataDir.empty()) {
    error = "no data folder";
    return false;
  }
  // Zero for either limit would leave no connection admissible.
  if (m_options.limits.maxConnections == 0 || m_options.limits.maxPendingPerAddress == 0) {
    error = "connection limits must be at least 1";
    return false;
  }
  if (!EnsurePrivateDir(m_options.dataDir, error)) return false;
  if (!m_folderLock.Acquire(m_options.dataDir, error)) return false;
  // StartLocked may have opened the store and built the processor before it failed. The processor
  // is reset before the store closes, and the folder lock is released last, so a later Start can
  // take the folder again.
  if (!StartLocked(error)) {
    m_processor.reset();  // it uses the store until it ends
    m_store.Db().Close();
    m_folderLock.Release();
    return false;
  }
  m_running = true;
  ServiceLog(kSvcInfo, "Listening on %s port %u", m_options.listenHost.c_str(), unsigned(m_port));
  return true;
}

bool SettServer::StartLocked(std::string &error) {
  m_exportsDir = m_options.dataDir + "/" + kExportsFolderName;
  if (!EnsurePrivateDir(m_exportsDir, error)) return false;
  if (!LoadServerIdentity(m_options.certFile, m_options.keyFile, m_options.dataDir,
                          m_options.listenHost, m_identity, error))
    return false;
  if (!m_tls.UsePem(m_identity.certPem, m_identity.keyPem)) {
    error = "the certificate and key cannot be used";
    return false;
  }
  // An empty dbFile opens the store in memory.
  if (!m_store.Open(m_options.dbFile, &error)) return false;
  Accounts accounts(m_options.dataDir + "/" + kAccountsFileName);
  std::string problem;
  // Count returns 0 both for a readable file with no account (problem stays empty, a warning) and
  // for a file that cannot be used (problem says why, an error). The server still starts in either
  // case.
  if (accounts.Count(problem) == 0) {
    if (problem.empty())
      ServiceLog(kSvcWarning,
                 "No account in %s: nobody can log on. Add one with "
                 "'qzsettd add-account NAME --data %s' (it counts at once, no restart needed)",
                 accounts.Path().c_str(), m_options.dataDir.c_str());
    else
      ServiceLog(kSvcError, "No usable account: %s", problem.c_str());
  }
  // The processor gets the folder lock's path among the owned files, so the lock file is protected
  // wherever DataFolderLock keeps it.
  m_processor = std::make_unique<CommandProcessor>(
      m_store, accounts, TransferFiles{m_exportsDir, OwnedFiles(m_options, m_folderLock.Path())},
      m_options.backoff, m_options.processor);
  if (!m_listener.Listen(m_options.listenHost, m_options.port, error)) return false;
  // With port 0 the listener picks a free port; m_port records the one actually bound.
  m_port = m_listener.Port();
  // O_NONBLOCK keeps Wake from ever blocking and lets AcceptLoop drain the pipe until read fails.
  // O_CLOEXEC keeps the pipe out of child processes.
  if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create a pipe: ") + strerror(errno);
    m_listener.Close();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    // Both flags are reset because a Stop before a restart left them set; otherwise the new
    // threads would end at once.
    m_stopping = false;
  }
  {
    std::lock_guard<std::mutex> lock(m_pruneMutex);
    m_pruneStop = false;
  }
  try {
    m_pruneThread = std::thread(&SettServer::PruneLoop, this);
    m_acceptThread = std::thread(&SettServer::AcceptLoop, this);
  } catch (...) {
    error = "cannot start a thread";
    StopPruning();
    m_listener.Close();
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
    m_wakeFds[0] = m_wakeFds[1] = -1;
    return false;
  }
  return true;
}

void SettServer::Stop() {
  std::lock_guard<std::mutex> stopLock(m_stopMutex);
  if (!m_running) return;
  std::list<std::unique_ptr<ServiceConnection>> connections;
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    m_stopping = true;
  }
  // Wake makes the accepting thread's poll return at once instead of at its next half-second
  // timeout.
  Wake();
  // Once the accepting thread is joined, no connection is admitted, dropped or reaped behind
  // Stop's back.
  m_acceptThread.join();
  // The pruning thread calls into the processor, so it must end before the processor is reset
  // below.
  StopPruning();
  // Commands under way end first (an import is cut short and rolled back),
  // and their replies go out, so that every caller learns what happened.
  const auto deadline = std::chrono::steady_clock::now() + m_options.stopGrace;
  if (!m_processor->Stop(deadline))
    ServiceLog(kSvcWarning, "Commands still running at the end of the stop's grace time");
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    // Swapping the list out lets callbacks from connections still running (Broadcast, Deliver)
    // take m_connectionsMutex without waiting on the drain and joins below.
    connections.swap(m_connections);
  }
  // Every Drain shares the single deadline, so draining all connections still ends within
  // stopGrace of the processor stop, not stopGrace per connection.
  for (auto &c : connections) c->Drain(deadline);
  // All stops are requested before any Join, so the connections shut down in parallel; joining one
  // at a time would wait on each in turn.
  for (auto &c : connections) c->RequestStop();
  for (auto &c : connections) c->Join();
  connections.clear();
  m_listener.Close();
  close(m_wakeFds[0]);
  close(m_wakeFds[1]);
  m_wakeFds[0] = m_wakeFds[1] = -1;
  // The processor uses the store, so it goes before the store closes.
  m_processor.reset();
  m_store.Db().Close();
  m_folderLock.Release();
  m_running = false;
  ServiceLog(kSvcInfo, "Stopped");
}

size_t SettServer::ConnectionCount() {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  size_t live = 0;
  // Finished connections stay in the list until ReapFinished removes them, so they are left out of
  // the count.
  for (const auto &c : m_connections)
    if (!c->Finished()) ++live;
  return live;
}

void SettServer::Wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t n = write(m_wakeFds[1], &byte, 1);
}

void SettServer::StopPruning() {
  {
    std::lock_guard<std::mutex> lock(m_pruneMutex);
    m_pruneStop = true;
  }
  m_pruneWake.notify_all();
  if (m_pruneThread.joinable()) m_pruneThread.join();
}

void SettServer::PruneLoop() {
  // A short pause between chunks lets the commands waiting for the store in.
  constexpr auto kBetweenChunks = std::chrono::milliseconds(20);
  std::unique_lock<std::mutex> lock(m_pruneMutex);
  // The mutex is released while a chunk is pruned, so StopPruning can set m_pruneStop meanwhile;
  // the predicate of the wait then ends the rest at once.
  while (!m_pruneStop) {
    lock.unlock();
    const bool more = m_processor->PruneLogs(m_options.retention);
    lock.lock();
    // While PruneLogs reports more to do, the thread waits only 20 ms before the next chunk; once
    // it reports nothing left, it rests a whole retention.interval.
    m_pruneWake.wait_for(lock, more ? kBetweenChunks : m_options.retention.interval,
                         [this] { return m_pruneStop; });
  }
}

void SettServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listener.Handle(), POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    // The timeout bounds the delay of the sweeps below when nothing arrives. An interrupted poll
    // counts as a plain wake-up; its revents stay 0.
    if (poll(fds, 2, kSweepIntervalMs) < 0 && errno != EINTR) {
      ServiceLog(kSvcError, "poll failed: %s", strerror(errno));
      return;
    }
    // The pipe is non-blocking, so reading ends when it is empty; many wake-ups collapse into one
    // pass.
    if (fds[1].revents) {
      char drain[64];
      while (read(m_wakeFds[0], drain, sizeof drain) > 0) {
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_connectionsMutex);
      // The flag is checked after the drain, so the wake-up that Stop sends ends the loop on this
      // pass.
      if (m_stopping) return;
    }
    ReapFinished();
    DropLateLogons();
    if (!(fds[0].revents & POLLIN)) continue;
    // Every pending connection is accepted in one go; AcceptPending returns a negative value when
    // none is left.
    for (;;) {
      const int fd = m_listener.AcceptPending();
      if (fd < 0) break;
      AdmitConnection(fd);
    }
  }
}

void SettServer::AdmitConnection(int fd) {
  // The peer address is read before the lock is taken, so the lookup does not hold up other users
  // of the list.
  const std::string address = PeerAddress(fd);
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  // Connections on their way out no longer count.
  std::vector<ServiceConnection *> live;
  std::vector<ConnectionView> views;
  // views[i] carries i as its index into `live`, so admission.evict picks a connection from
  // `live`. For example, with [A finished, B, C stopping, D], live is [B, D] and an evict of 1
  // drops D.
  for (auto &c : m_connections) {
    if (c->Finished() || c->Stopping()) continue;
    live.push_back(c.get());
    views.push_back(ConnectionView{c->Peer(), c->LoggedOn(), views.size()});
  }
  const Admission admission = Admit(views, address, m_options.limits);
  if (admission.outcome == Admission::Outcome::kRefuse) {
    ServiceLog(kSvcWarning,
               "Refusing a connection from %s: all %zu connections are logged-on sessions",
               address.c_str(), m_options.limits.maxConnections);
    // A refused descriptor is closed here; no connection object ever owns it.
    close(fd);
    return;
  }
  if (admission.outcome == Admission::Outcome::kAcceptEvicting) {
    const std::string why =
        admission.perAddress
            ? "oldest of " + std::to_string(m_options.limits.maxPendingPerAddress) +
                  " connections from its address not logged on, making room for a new one"
            : "oldest connection not logged on while all " +
                  std::to_string(m_options.limits.maxConnections) + " are in use";
    // Drop only requests the stop; the evicted connection leaves the list when it has finished and
    // is reaped.
    live[admission.evict]->Drop(why.c_str());
  }
  auto connection = std::make_unique<ServiceConnection>(
      fd, m_tls.Get(), *m_processor, m_options.connection,
      [this](const ServiceConnection &sender, const std::vector<ObjectChange> &changes) {
        Broadcast(sender, changes);
      },
      [this] { Wake(); });
  connection->SetMessageSink(
      [this](const std::vector<MessageDelivery> &messages) { Deliver(messages); });
  // The connection joins the list only when its thread started; otherwise the unique_ptr destroys
  // it at the end of this scope.
  if (connection->Start())
    m_connections.push_back(std::move(connection));
  else
    ServiceLog(kSvcError, "Cannot start a connection thread");
}

void SettServer::DropLateLogons() {
  const auto now = ServiceConnection::Clock::now();
  const auto allowed = std::chrono::seconds(m_options.connection.logonTimeoutSeconds);
  const std::string why =
      "no logon within " + std::to_string(m_options.connection.logonTimeoutSeconds) + " s";
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (auto &c : m_connections) {
    // With a 30 s timeout, a connection waiting 30 s is kept and one waiting 31 s is dropped.
    // Connections already stopping are skipped, so a sweep every half second does not drop and log
    // them again.
    if (c->Finished() || c->LoggedOn() || now - c->WaitingSince() <= allowed || c->Stopping())
      continue;
    c->Drop(why.c_str());
  }
}

void SettServer::ReapFinished() {
  std::list<std::unique_ptr<ServiceConnection>> finished;
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      if ((*it)->Finished()) {
        finished.push_back(std::move(*it));
        it = m_connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Join is still needed because the worker calls Wake as its last act and may not have returned
  // yet.
  for (auto &c : finished) c->Join();  // joined outside the lock: the worker may still be leaving
}

void SettServer::Broadcast(const ServiceConnection &sender,
                           const std::vector<ObjectChange> &changes) {
  // The sessions that asked for notifications get them (the sender does not);
  // each frame is built once, outside the lock, and shared by every queue.
  bool anyReceiver = false;
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    for (auto &c : m_connections)
      anyReceiver = anyReceiver || (c.get() != &sender && !c->Finished() && c->Subscribed());
  }
  if (!anyReceiver) return;
  std::vector<ServiceConnection::SharedFrame> frames(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    if (!(frames[i] = ServiceConnection::NotificationFrame(changes[i]))) {
      ServiceLog(kSvcError, "Cannot encode a notification of table %u", changes[i].table);
      // One frame that cannot be encoded stops the whole batch: no receiver gets only part of the
      // changes.
      return;
    }
  }
  // Under the lock again: a connection that finished meanwhile may be gone.
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (auto &c : m_connections) {
    if (c.get() == &sender || c->Finished()) continue;
    // Subscription is not checked here; Notify queues the frame only for sessions that subscribed.
    for (const ServiceConnection::SharedFrame &frame : frames) c->Notify(frame);
  }
}

void SettServer::Deliver(const std::vector<MessageDelivery> &messages) {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (auto &c : m_connections) {
    if (c->Finished()) continue;
    for (const MessageDelivery &message : messages)
      if (message.sessId != 0 && c->SessId() == message.sessId) c->Deliver(message);
  }
}

}  // namespace qzsettd
