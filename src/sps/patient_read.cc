#include "sps/patient_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qs {

namespace {

// Until the descriptor has data, its end, or an error to show.
void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

ssize_t read_waiting(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    wait_readable(fd);
  }
}

}  // namespace qs
