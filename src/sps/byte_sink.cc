#include "sps/byte_sink.h"

#include <unistd.h>

#include <cerrno>

#include "sps/input_guard.h"

namespace qs {

std::size_t FileSink::write(const iovec* pieces, int count) {
  for (;;) {
    ssize_t w = writev(fileno(file_), pieces, count);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EFAULT) {
      // The kernel found a piece unreadable: a mapped input cut short. Read
      // here, its pages fault where the guard sees them.
      for (int i = 0; i < count; ++i)
        touch_input_bytes(static_cast<const char*>(pieces[i].iov_base),
                          pieces[i].iov_len);
    }
    return w <= 0 ? 0 : static_cast<std::size_t>(w);
  }
}

bool FileSink::close() {
  std::FILE* f = file_;
  file_ = nullptr;
  return f == nullptr || std::fclose(f) == 0;
}

std::size_t MemorySink::write(const iovec* pieces, int count) {
  std::size_t n = 0;
  for (int i = 0; i < count; ++i) {
    bytes_.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
    n += pieces[i].iov_len;
  }
  return n;
}

}  // namespace qs
