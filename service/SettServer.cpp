/*
 * Owns the listener, the store, the command processor and every live connection. Start prepares
 * the data folder, the TLS identity, the store and the processor, then listens and spawns
 * AcceptLoop. Stop undoes this under the same m_stopMutex, so the two never overlap. AcceptLoop
 * polls the listener together with a self-pipe that Wake writes to, both for stopping and when a
 * connection finishes so ReapFinished can join it. m_connectionsMutex guards the connection list
 * and m_stopping; Broadcast and Deliver walk that list from connections' reading threads.
 */
#include "SettServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DataPath.h"
#include "ServiceLog.h"

namespace qzsettd {


bool SettServer::Start(const ServerOptions &options, std::string &error) {
  std::lock_guard<std::mutex> stopLock(m_stopMutex);
  if (m_running) {
    error = "already running";
    return false;
  }
  m_options = options;
  if (m_options.dataDir.empty()) {
    error = "no data folder";
    return false;
  }
  // The folder comes first because the identity loading and the accounts file are given paths
  // inside it.
  if (!EnsurePrivateDir(m_options.dataDir, error)) return false;
  if (!LoadServerIdentity(m_options.certFile, m_options.keyFile, m_options.dataDir,
                          m_options.listenHost, m_identity, error))
    return false;
  if (!m_tls.UsePem(m_identity.certPem, m_identity.keyPem)) {
    error = "the certificate and key cannot be used";
    return false;
  }
  if (!m_store.Open(m_options.dbFile)) {
    error = "cannot open the database " + (m_options.dbFile.empty() ? "in memory" : m_options.dbFile);
    return false;
  }
  m_processor = std::make_unique<CommandProcessor>(
      m_store, Accounts(m_options.dataDir + "/" + kAccountsFileName), m_options.dataDir);
  if (!m_listener.Listen(m_options.listenHost, m_options.port, error)) return false;
  m_port = m_listener.Port();
  // A nonblocking pipe means Wake never blocks when the pipe is full, and the drain loop in
  // AcceptLoop ends once the pipe is empty.
  if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot create a pipe";
    m_listener.Close();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    // Cleared before the thread starts, since an earlier Stop left it set.
    m_stopping = false;
  }
  try {
    m_acceptThread = std::thread(&SettServer::AcceptLoop, this);
  } catch (...) {
    error = "cannot start a thread";
    m_listener.Close();
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
    m_wakeFds[0] = m_wakeFds[1] = -1;
    return false;
  }
  m_running = true;
  ServiceLog(kSvcInfo, "Listening on %s port %u", m_options.listenHost.c_str(), unsigned(m_port));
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
  // m_stopping is set before the wake, so the loop sees it as soon as poll returns. Joining the
  // thread first guarantees that no connection is added after the list is taken.
  Wake();
  m_acceptThread.join();
  {
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    // Connections are stopped outside the lock. A reading thread may be waiting for this mutex
    // inside Broadcast or Deliver, so joining it while holding the mutex would never return.
    connections.swap(m_connections);
  }
  // Every connection is asked to stop before any is joined, so they wind down in parallel.
  for (auto &c : connections) c->RequestStop();
  for (auto &c : connections) c->Join();
  connections.clear();
  m_listener.Close();
  close(m_wakeFds[0]);
  close(m_wakeFds[1]);
  m_wakeFds[0] = m_wakeFds[1] = -1;
  // The processor is destroyed before the database is closed, because it refers to the store.
  m_processor.reset();
  m_store.Db().Close();
  m_running = false;
  ServiceLog(kSvcInfo, "Stopped");
}

// Finished connections stay in the list until they are reaped, so they are skipped in the count.
size_t SettServer::ConnectionCount() {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  size_t live = 0;
  for (const auto &c : m_connections)
    if (!c->Finished()) ++live;
  return live;
}

void SettServer::Wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t n = write(m_wakeFds[1], &byte, 1);
}

void SettServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listener.Handle(), POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    // An interrupted poll goes round again. Any other failure ends the loop, and accepting stops
    // with it.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      ServiceLog(kSvcError, "poll failed: %s", strerror(errno));
      return;
    }
    if (fds[1].revents) {
      char drain[64];
      while (read(m_wakeFds[0], drain, sizeof drain) > 0) {
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_connectionsMutex);
      if (m_stopping) return;
    }
    ReapFinished();
    // Reaping runs on every wake-up, including those from a finished connection's sink, even when
    // the listener has nothing pending.
    if (!(fds[0].revents & POLLIN)) continue;
    for (;;) {
      // Accepts until nothing is pending, so one wake-up can take in several clients.
      const int fd = m_listener.AcceptPending();
      if (fd < 0) break;
      std::lock_guard<std::mutex> lock(m_connectionsMutex);
      // The cap counts every entry in the list, including finished ones that have not been reaped
      // yet.
      if (m_connections.size() >= m_options.maxConnections) {
        ServiceLog(kSvcWarning, "Too many connections; refusing a new one");
        close(fd);
        continue;
      }
      auto connection = std::make_unique<ServiceConnection>(
          fd, m_tls.Get(), *m_processor, m_options.connection,
          [this](const ServiceConnection &sender, const std::vector<ObjectChange> &changes) {
            Broadcast(sender, changes);
          },
          [this] { Wake(); });
      connection->SetMessageSink(
          [this](const std::vector<MessageDelivery> &messages) { Deliver(messages); });
      // A connection that fails to start is destroyed here, and its destructor closes the accepted
      // descriptor it still holds.
      if (connection->Start()) m_connections.push_back(std::move(connection));
      else ServiceLog(kSvcError, "Cannot start a connection thread");
    }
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
  for (auto &c : finished) c->Join();  // joined outside the lock: the worker may still be leaving
}

void SettServer::Broadcast(const ServiceConnection &sender, const std::vector<ObjectChange> &changes) {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (auto &c : m_connections) {
    // The sender is skipped; Notify then drops changes for sessions that did not subscribe.
    if (c.get() == &sender || c->Finished()) continue;
    for (const ObjectChange &change : changes) c->Notify(change);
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
