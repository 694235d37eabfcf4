/*
 * Sets up OpenSSL once per process and builds a custom BIO method whose reads and writes go
 * through ReceiveSome and SendSome on a descriptor kept in the BIO's data pointer. InitTlsLibrary
 * runs InitOnce under std::call_once. NewSocketBio calls it first, so the method either exists or
 * has stayed null before any BIO is made. Retryable errno values set the BIO's retry flags, so
 * OpenSSL sees a wait rather than a hard failure.
 */
#include "net/TlsLibrary.h"

#include <openssl/err.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/Sockets.h"
#include "support/Log.h"

namespace qz {

namespace {

std::once_flag g_initOnce;
BIO_METHOD *g_socketMethod = nullptr;  // lives until the process ends

// The descriptor is stored as an integer inside the data pointer. The BIO does not own it, and
// BioDestroy leaves it open.
SocketHandle BioSocket(BIO *b) { return SocketHandle(reinterpret_cast<intptr_t>(BIO_get_data(b))); }

// EINTR counts as retryable too, so a read or write cut short by a signal is tried again by
// OpenSSL's caller.
bool IsRetryable(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

int BioWrite(BIO *b, const char *data, int length) {
  // Clearing first keeps a retry flag left by an earlier call from making a real failure look
  // retryable.
  BIO_clear_retry_flags(b);
  const long n = SendSome(BioSocket(b), data, size_t(length));
  if (n < 0 && IsRetryable(errno)) BIO_set_retry_write(b);
  return int(n);
}

int BioRead(BIO *b, char *out, int length) {
  BIO_clear_retry_flags(b);
  // The count is passed on as it is, so a 0 from the peer's close reaches OpenSSL as end of
  // stream.
  const long n = ReceiveSome(BioSocket(b), out, size_t(length));
  if (n < 0 && IsRetryable(errno)) BIO_set_retry_read(b);
  return int(n);
}

// Data goes straight to the socket with nothing buffered, so a flush has nothing to do and reports
// success; other controls report 0.
long BioCtrl(BIO *, int cmd, long, void *) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO *b) {
  // OpenSSL refuses reads and writes on a BIO that is not marked initialised.
  BIO_set_init(b, 1);
  return 1;
}

int BioDestroy(BIO *) { return 1; }

void InitOnce() {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // A fresh type index, marked as a source/sink, so the BIO ends a chain.
  BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qz socket");
  if (m && BIO_meth_set_write(m, BioWrite) && BIO_meth_set_read(m, BioRead) &&
      BIO_meth_set_ctrl(m, BioCtrl) && BIO_meth_set_create(m, BioCreate) &&
      BIO_meth_set_destroy(m, BioDestroy)) {
    g_socketMethod = m;
  } else {
    // If any setter fails, the method is freed and g_socketMethod stays null.
    BIO_meth_free(m);
    LogTrace("Internal SSL Error id %d\n", 232);
  }
}

}  // namespace

bool LoadTlsLibraries(const std::u16string &) {
  LogTrace("Attempting to load SSL libraries\n");
  LogTrace("SSL Library successfully loaded\n");
  return true;
}

int InitTlsLibrary() {
  std::call_once(g_initOnce, InitOnce);
  return 0;
}

BIO *NewSocketBio(SocketHandle s) {
  InitTlsLibrary();
  if (!g_socketMethod) return nullptr;
  BIO *b = BIO_new(g_socketMethod);
  if (b) BIO_set_data(b, reinterpret_cast<void *>(intptr_t(s)));
  return b;
}

std::string TlsErrorText() {
  // Peeking leaves the error queue as it is.
  unsigned long e = ERR_peek_last_error();
  if (e == 0) return errno ? SocketErrorText(errno) : "no error reported";
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return text;
}

}  // namespace qz
