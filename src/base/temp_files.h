// The temporary output files of the run, and the signals that must not leave
// them behind.
//
// Every output is written to a temporary next to its final name; the
// temporaries registered here are removed on every way out the program can
// see: an error exit, SIGINT, SIGTERM, SIGHUP and SIGPIPE (after which the
// process ends by the same signal), and a mapped input that changes under
// the reader. SIGXFSZ is ignored, so an exceeded file-size limit is an
// ordinary write error.
//
// The last line of defence: a crash (SIGSEGV, SIGABRT, SIGFPE, SIGILL, and
// SIGBUS outside the mapped inputs) removes them too, on an alternate stack
// of the main thread, so that a stack overflow is caught as well. A fault,
// or a crash signal the process raised itself (abort()), then goes on to
// the action that was there before (the default, or a sanitizer's or a
// fuzzer's, which reports it); one sent by another process ends the
// process by the same signal.
#ifndef QS_BASE_TEMP_FILES_H
#define QS_BASE_TEMP_FILES_H

#include <signal.h>

#include <string>

namespace qs {

// Installs the handlers (a signal that was ignored when the program started
// stays ignored), the alternate stack and the removal at exit, before any
// temporary exists; a second call does nothing.
void install_cleanup_handlers();

// While alive, the cleanup signals wait on the calling thread: a temporary
// is created and registered, or renamed and forgotten, as one step. A
// thread started meanwhile keeps them blocked for good.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked();
  ~CleanupSignalsBlocked();
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Registers a temporary that exists now; returns its slot, or -1 when every
// slot is taken. Call with the cleanup signals blocked.
int register_temporary(const std::string& path);
// The temporary is gone or renamed: it is no longer removed.
void forget_temporary(int slot);

// Removes every registered temporary. Async-signal-safe.
void remove_temporaries() noexcept;

}  // namespace qs

#endif
