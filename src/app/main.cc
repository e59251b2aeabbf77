// One deliverable of the program: the build settings come from
// QS_MILLIMETRES and QS_ONE_FILE.
#include <fcntl.h>
#include <unistd.h>

#include "app/quirestitch.h"
#include "base/fatal.h"

#ifndef QS_MILLIMETRES
#error "QS_MILLIMETRES must be defined"
#endif
#ifndef QS_ONE_FILE
#error "QS_ONE_FILE must be defined"
#endif

int main(int argc, char** argv) {
  // A standard descriptor closed by the caller would be given to an output
  // file, and messages meant for the terminal would be written into it. It
  // is held by /dev/null opened for reading: a write there fails as it would
  // on the closed descriptor, and a closed standard output is reported.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDONLY) < 0) return 1;
  constexpr qs::BuildProfile kProfile{QS_MILLIMETRES != 0, QS_ONE_FILE != 0};
  try {
    return qs::run(argc, argv, kProfile);
  } catch (...) {
    // What run() does not know, the temporaries removed at the exit.
    qs::fatal_with(qs::kRunFailed, {qs::kUnknownFailure});
  }
}
