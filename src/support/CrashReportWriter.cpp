/*
 * Writes a plain-text crash report to a file descriptor from inside a signal handler. It gives
 * header lines for process, thread and signal, then the registers from the signal's ucontext, a
 * hex dump of the top of the stack and the contents of /proc/self/maps. Text goes through
 * ReportText, a fixed 1024-byte buffer over WriteAll, so nothing is allocated. CopyModules alone
 * writes straight to the descriptor, so it must flush the buffer first to keep the sections in
 * order. A failed write does not stop the report: it is remembered, and WriteCrashReport returns
 * it at the end.
 */
#include "support/CrashReportWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace qz {
namespace {

// The dump covers 512 bytes upwards from the stack pointer, shown as 32 rows of 16.
constexpr size_t kStackBytes = 512;

// Loops because write may accept only part of the data; an interrupted call is retried, while an
// error or a zero-byte write gives up with false.
bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A fixed buffer flushed to the file when full.
class ReportText {
 public:
  explicit ReportText(int fd) : fd_(fd) {}
  ReportText(const ReportText &) = delete;
  ReportText &operator=(const ReportText &) = delete;

  ReportText &Str(const char *s) {
    while (*s) Put(*s++);
    return *this;
  }
  // Collects digits least significant first, then emits them reversed; 24 slots hold the 20 digits
  // of any uint64_t, and negating in unsigned arithmetic keeps INT64_MIN from overflowing.
  // Example: -42 gives u 42, digits "24", output "-42".
  ReportText &Dec(int64_t v) {
    char digits[24];
    int n = 0;
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) Put('-');
    while (n) Put(digits[--n]);
    return *this;
  }
  ReportText &Hex(uint64_t v, int width = 16) {
    Str("0x");
    return HexDigits(v, width);
  }
  // Emits exactly width nibbles, most significant first, zero-padded and dropping higher bits;
  // width 2 on byte 0xab prints "ab", and the default 16 covers a whole 64-bit value.
  ReportText &HexDigits(uint64_t v, int width) {
    static const char kDigits[] = "0123456789abcdef";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) Put(kDigits[(v >> shift) & 0xF]);
    return *this;
  }
  // ok_ stays false once any flush fails, so later successful writes cannot hide the loss; the
  // buffer is emptied either way so Put can go on.
  bool Flush() {
    if (used_ && !WriteAll(fd_, buf_, used_)) ok_ = false;
    used_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  // Flushes only when the buffer is already full, so text stays buffered until an explicit Flush.
  void Put(char c) {
    if (used_ == sizeof buf_) Flush();
    buf_[used_++] = c;
  }
  int fd_;
  bool ok_ = true;
  size_t used_ = 0;
  char buf_[1024];
};

const char *SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// Zero when there is no context or the architecture is neither x86-64 nor AArch64; WriteStack
// treats zero as unreadable.
uintptr_t StackPointer(const void *ucontext) {
  if (!ucontext) return 0;
  const auto *uc = static_cast<const ucontext_t *>(ucontext);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
}

void WriteRegisters(ReportText &out, const void *ucontext) {
  out.Str("Registers:\n");
  if (!ucontext) {
    out.Str("  (no context)\n");
    return;
  }
  const auto *uc = static_cast<const ucontext_t *>(ucontext);
#if defined(__x86_64__)
  static const struct {
    const char *name;
    int index;
  } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP},    {"rbp", REG_RBP}, {"rax", REG_RAX},
               {"rbx", REG_RBX}, {"rcx", REG_RCX},    {"rdx", REG_RDX}, {"rsi", REG_RSI},
               {"rdi", REG_RDI}, {"r8", REG_R8},      {"r9", REG_R9},   {"r10", REG_R10},
               {"r11", REG_R11}, {"r12", REG_R12},    {"r13", REG_R13}, {"r14", REG_R14},
               {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO}};
  for (const auto &r : kRegs) {
    out.Str("  ").Str(r.name).Str(" ").Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index]));
    out.Str("\n");
  }
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) {
    out.Str("  x").Dec(i).Str(" ").Hex(uc->uc_mcontext.regs[i]).Str("\n");
  }
  out.Str("  sp ").Hex(uc->uc_mcontext.sp).Str("\n");
  out.Str("  pc ").Hex(uc->uc_mcontext.pc).Str("\n");
  out.Str("  pstate ").Hex(uc->uc_mcontext.pstate).Str("\n");
#else
  (void)uc;
  out.Str("  (not recorded on this architecture)\n");
#endif
}

// Reads through the kernel, so a stack pointer into unmapped memory (a
// stack overflow) gives an error instead of a second fault.
void WriteStack(ReportText &out, uintptr_t sp) {
  out.Str("Stack from ").Hex(sp).Str(":\n");
  unsigned char bytes[kStackBytes];
  struct iovec local = {bytes, sizeof bytes};
  struct iovec remote = {reinterpret_cast<void *>(sp), sizeof bytes};
  // A zero stack pointer skips the call; a partial read returns fewer than kStackBytes, and only
  // those bytes are dumped.
  ssize_t got = sp ? syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0) : -1;
  if (got <= 0) {
    out.Str("  (unreadable)\n");
    return;
  }
  // Each row shows its address and up to 16 bytes; the last row is shorter when the read ended
  // mid-row.
  for (ssize_t row = 0; row < got; row += 16) {
    out.Str("  ").Hex(sp + static_cast<uintptr_t>(row)).Str(":");
    for (ssize_t i = row; i < row + 16 && i < got; ++i) out.Str(" ").HexDigits(bytes[i], 2);
    out.Str("\n");
  }
}

bool CopyModules(ReportText &out, int fd) {
  out.Str("Modules:\n");
  // The maps text bypasses the buffer and goes straight to fd, so the heading must reach the file
  // first.
  if (!out.Flush()) return false;
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) {
    out.Str("  (unavailable)\n");
    return out.Flush();
  }
  char chunk[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = read(maps, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of file and read errors both end the copy; only a failed write makes the result false.
    if (n <= 0) break;
    if (!WriteAll(fd, chunk, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(maps);
  return ok;
}

}  // namespace

bool WriteCrashReport(int fd, int signal, const siginfo_t *info, const void *ucontext) {
  ReportText out(fd);
  out.Str("Crash report\n");
  out.Str("Process: ").Dec(getpid()).Str("\n");
  out.Str("Thread: ").Dec(static_cast<int64_t>(syscall(SYS_gettid))).Str("\n");
  out.Str("Signal: ").Dec(signal).Str(" ").Str(SignalName(signal));
  if (info) out.Str(" code ").Dec(info->si_code);
  out.Str("\n");
  if (info) {
    out.Str("Fault address: ").Hex(reinterpret_cast<uintptr_t>(info->si_addr)).Str("\n");
    // A non-positive si_code marks a signal sent by a process (kill, sigqueue, tgkill) rather than
    // raised by a fault, which is when si_pid is meaningful.
    if (info->si_code <= 0) out.Str("Sent by process: ").Dec(info->si_pid).Str("\n");
  }
  WriteRegisters(out, ucontext);
  WriteStack(out, StackPointer(ucontext));
  bool ok = CopyModules(out, fd);
  // Flush runs before ok is tested, so the buffered tail is written even when the module copy
  // failed.
  return out.Flush() && ok;
}

}  // namespace qz
