// The bytes of one input, read whole before it is parsed.
//
// A regular file is mapped; anything else (a pipe, a terminal, a device) is
// copied in large blocks into an unlinked temporary file that is then mapped,
// or, without one, read into one growing block. Page texts that the reader
// leaves unchanged are views into these bytes, so the buffer must outlive
// every document that was read from it: documents hold a shared reference.
//
// Platform layer: the input is binary. The one text-mode translation kept
// from the original platform, CR LF read as LF, is done by the line reader.
// A descriptor with nothing to read yet (a non-blocking pipe whose writer
// pauses) is waited for; a read error ends the input and is kept for the
// caller to report. Mapped inputs are guarded (sps/input_guard.h): one cut
// short while it is read ends the run with an error naming it; beyond the
// budget of mappings, inputs are read instead.
#ifndef QS_SPS_INPUT_BUFFER_H
#define QS_SPS_INPUT_BUFFER_H

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qs {

class InputBuffer {
 public:
  ~InputBuffer();
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // Reads everything the open descriptor gives, up to its end or its first
  // read error. The descriptor stays open; the caller closes it. `name` is
  // the input's name in the messages.
  static std::shared_ptr<const InputBuffer> from_fd(int fd,
                                                    std::string_view name = {});
  // A copy of the given bytes (tests, and inputs built in memory).
  static std::shared_ptr<const InputBuffer> from_string(std::string_view bytes);

  std::string_view bytes() const { return {data_, size_}; }
  bool mapped() const { return mapped_; }
  // The errno of the read that failed, 0 when the input was read to its end.
  int read_error() const { return read_error_; }
  bool contains(const char* p) const {
    return size_ > 0 && p >= data_ && p < data_ + size_;
  }

 private:
  InputBuffer() = default;
  // The strategies of from_fd, tried in this order: a small regular file
  // read into the heap; a regular file read from its start, mapped whole;
  // anything else spooled into an unlinked temporary file and mapped;
  // should the spool fail, one growing block, from `capacity` on.
  void read_small_file(int fd, std::size_t file_size);
  bool map_whole_file(int fd, std::size_t file_size, std::string_view name);
  bool spool(int fd, bool fifo, std::size_t& capacity);
  void read_growing(int fd, std::size_t capacity);
  // The spooled bytes and `more` of `block` into one growing block; returns
  // its capacity.
  std::size_t read_back(int sfd, std::size_t spooled, const char* block,
                        std::size_t more);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  bool spooled_ = false;  // mapped from the temporary file
  int guard_slot_ = -1;   // of a mapped input
  int read_error_ = 0;
};

using InputRef = std::shared_ptr<const InputBuffer>;

}  // namespace qs

#endif
