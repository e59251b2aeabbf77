/*
 * Ends the process with a fixed status, flushing standard output first so that earlier output
 * comes before an error message.
 */
#include "run/fatal.h"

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
