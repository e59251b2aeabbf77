#include "base/temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qs {

namespace {

// Two outputs at most; room to spare.
constexpr int kSlots = 8;

// A slot holds its path from registration until it is forgotten; the
// handlers read it at any moment, so the pointer is the one thing that
// changes, and it changes atomically.
std::atomic<char*> slots[kSlots];
static_assert(std::atomic<char*>::is_always_lock_free,
              "a signal handler reads the slots");

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// A fault of the program's own, or of a library's: the last line of
// defence. SIGBUS is among them for a fault outside the mapped inputs,
// which the input guard passes on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr int kHighestSignal = 64;
// The actions that were there before: a sanitizer's, or the default.
struct sigaction crash_previous[kHighestSignal + 1];
// Room for the handler when the stack itself overflowed: far more than
// the system's least (SIGSTKSZ), and a sanitizer's report fits.
alignas(64) char alt_stack[256 * 1024];

sigset_t cleanup_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  for (int sig : kCrashSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void on_cleanup_signal(int sig) {
  remove_temporaries();
  // SA_RESETHAND has restored the default action; the signal is blocked
  // while the handler runs and is taken as soon as it returns.
  raise(sig);
}

extern "C" void on_crash_signal(int sig, siginfo_t* info, void*) {
  remove_temporaries();
  if (info != nullptr && info->si_code > 0) {
    // A fault: the instruction repeats when the handler returns, and the
    // earlier action takes it with its own context.
    sigaction(sig, &crash_previous[sig], nullptr);
    return;
  }
  if (info != nullptr && info->si_pid == getpid()) {
    // Raised here (abort()): the earlier action takes it, a fuzzer's or a
    // sanitizer's report included.
    sigaction(sig, &crash_previous[sig], nullptr);
  } else {
    // Sent by another process: the process ends by the same signal.
    signal(sig, SIG_DFL);
  }
  raise(sig);
}

// An alternate stack for the main thread, unless one is there already (a
// sanitizer's).
void install_alt_stack() {
  stack_t old;
  if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE) == 0) return;
  stack_t st;
  st.ss_sp = alt_stack;
  st.ss_size = sizeof alt_stack;
  st.ss_flags = 0;
  sigaltstack(&st, nullptr);
}

void install_crash_handlers() {
  install_alt_stack();
  for (int sig : kCrashSignals) {
    if (sigaction(sig, nullptr, &crash_previous[sig]) != 0 ||
        crash_previous[sig].sa_handler == SIG_IGN)
      continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_crash_signal;
    sa.sa_mask = cleanup_set();
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(sig, &sa, nullptr);
  }
}

// At exit the paths are freed as well: no signal handler has them then.
extern "C" void remove_at_exit() {
  for (auto& slot : slots) {
    char* path = slot.exchange(nullptr);
    if (path != nullptr) unlink(path);
    std::free(path);
  }
}

}  // namespace

void remove_temporaries() noexcept {
  const int saved = errno;
  for (auto& slot : slots) {
    char* path = slot.exchange(nullptr);
    if (path != nullptr) unlink(path);  // the process ends: the string stays
  }
  errno = saved;
}

void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_at_exit);
  for (int sig : kCleanupSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_cleanup_signal;
    sa.sa_mask = cleanup_set();
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
  install_crash_handlers();
  signal(SIGXFSZ, SIG_IGN);
}

CleanupSignalsBlocked::CleanupSignalsBlocked() {
  sigset_t set = cleanup_set();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int register_temporary(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].load() != nullptr) continue;
    char* copy = static_cast<char*>(std::malloc(path.size() + 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    slots[i].store(copy);
    return i;
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::free(slots[slot].exchange(nullptr));
}

}  // namespace qs
