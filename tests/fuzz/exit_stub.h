// The fuzz build replaces the program's exit with an exception, so that one
// process can take an input that ends the run and go on with the next one.
#ifndef QS_FUZZ_EXIT_STUB_H
#define QS_FUZZ_EXIT_STUB_H

#include <cstdio>
#include <string>

namespace qs_fuzz {

// Thrown where the program would end. Not a std::exception, so that the
// program's own handlers never take it.
struct ProgramExit {
  std::string message;  // what fatal() was given; empty for exit_failure()
  int status = 1;       // 0 for exit_success()
};

// Collects what the code under test writes to stderr while it is alive.
class CapturedStderr {
 public:
  CapturedStderr();
  ~CapturedStderr();
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string text();

 private:
  std::FILE* saved_;
  std::FILE* memory_;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

// Prints the reason and aborts, which the fuzzer records as a crash.
[[noreturn]] void fail(const char* what, const std::string& detail);

}  // namespace qs_fuzz

#endif
