// The two ways the process ends on an error. The fuzz build replaces this
// file with one that throws instead, so that one process takes many runs.
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qs {

void exit_failure() {
  std::fflush(stdout);
  std::exit(kExitFailure);
}

void exit_success() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) std::exit(kExitFailure);
  std::exit(kExitSuccess);
}

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  exit_failure();
}

}  // namespace qs
