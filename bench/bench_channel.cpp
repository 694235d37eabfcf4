// Round trip of a small request through the message channel over TLS on
// loopback, against the anchor of a bare TLS ping-pong of the same byte
// counts between two threads; and throughput with several senders sharing
// one channel.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/TestPeer.h"
#include "support/ChannelRig.h"

namespace {

using qzbench::ChannelRig;
using qzbench::SmallReply;

// A fresh ChannelRig per run, so this single-threaded figure never shares its connection with the
// throughput runs below.
void BM_ChannelRoundTrip(benchmark::State &state) {
  ChannelRig rig;
  if (!rig.ok) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (!rig.RoundTrip()) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  // 20 plus the payload size is the same reply count the bare anchor sends back, so both rows move
  // equal bytes.
  state.counters["reply_bytes"] = double(20 + rig.reply.payload.size());
}
// Real time, because a round trip on loopback mostly waits on the peer rather than burning this
// thread's CPU.
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime();

// Bare OpenSSL on blocking sockets: 24 bytes out, the reply's bytes back.
void BM_BareTlsPingPong(benchmark::State &state) {
  // Request and reply sizes mirror the channel's round trip, so the anchor differs only in the
  // channel's own work.
  const size_t requestBytes = 24;
  const size_t replyBytes = 20 + SmallReply().payload.size();
  const qztest::TestCertificate &cert = qztest::TestPki::Shared().server;

  SSL_CTX *serverCtx = SSL_CTX_new(TLS_server_method());
  BIO *certBio = BIO_new_mem_buf(cert.certPem.data(), int(cert.certPem.size()));
  X509 *leaf = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(serverCtx, leaf);
  X509_free(leaf);
  BIO_free(certBio);
  BIO *keyBio = BIO_new_mem_buf(cert.keyPem.data(), int(cert.keyPem.size()));
  EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  SSL_CTX_use_PrivateKey(serverCtx, key);
  EVP_PKEY_free(key);
  BIO_free(keyBio);
  SSL_CTX *clientCtx = SSL_CTX_new(TLS_client_method());

  // Port zero from the zeroed address lets the kernel pick a free loopback port; getsockname
  // writes it back into a for the connect below.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);

  // Reads exactly requestBytes and answers with replyBytes until a read or write comes up short,
  // which happens once the client shuts the connection down after the loop.
  std::thread server([&] {
    int fd = accept(listener, nullptr, nullptr);
    int one = 1;
    // TCP_NODELAY on both ends sends each small write at once instead of holding it under Nagle's
    // algorithm, which would add a delay to every ping-pong.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL *ssl = SSL_new(serverCtx);
    SSL_set_fd(ssl, fd);
    std::vector<uint8_t> in(requestBytes), out(replyBytes, 1);
    if (SSL_accept(ssl) == 1) {
      while (SSL_read(ssl, in.data(), int(in.size())) == int(in.size()) &&
             SSL_write(ssl, out.data(), int(out.size())) == int(out.size())) {
      }
    }
    SSL_free(ssl);
    close(fd);
  });

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  SSL *ssl = SSL_new(clientCtx);
  SSL_set_fd(ssl, fd);
  // After SkipWithError the benchmark loop below runs no iterations, and teardown still runs.
  if (SSL_connect(ssl) != 1) state.SkipWithError("handshake failed");
  std::vector<uint8_t> out(requestBytes, 2), in(replyBytes);
  for (auto _ : state) {
    SSL_write(ssl, out.data(), int(out.size()));
    size_t have = 0;
    // SSL_read can return part of the reply, so the loop reads until all replyBytes have arrived;
    // zero or a negative return ends the wait.
    while (have < in.size()) {
      int n = SSL_read(ssl, in.data() + have, int(in.size() - have));
      if (n <= 0) break;
      have += size_t(n);
    }
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
  // Closing the client side makes the server's next SSL_read fail, which ends its loop so join
  // returns.
  shutdown(fd, SHUT_RDWR);
  close(fd);
  server.join();
  close(listener);
  SSL_CTX_free(clientCtx);
  SSL_CTX_free(serverCtx);
  state.counters["reply_bytes"] = double(replyBytes);
}
BENCHMARK(BM_BareTlsPingPong)->UseRealTime();

// Several senders on one channel; one connection for all thread counts.
ChannelRig &SharedRig() {
  static ChannelRig *rig = new ChannelRig();  // lives until exit: threads of later runs use it
  return *rig;
}

// Every thread of a run sends on the same connection, so the figure shows how round trips scale
// when senders contend for one channel.
void BM_ChannelThroughput(benchmark::State &state) {
  ChannelRig &rig = SharedRig();
  if (!rig.ok) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (!rig.RoundTrip()) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  // Each thread reports its own iterations; the framework sums them into round trips per second
  // for all threads together.
  state.SetItemsProcessed(state.iterations());
}
// One, four and sixteen senders, all reusing the connection that SharedRig opened on first use.
BENCHMARK(BM_ChannelThroughput)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
