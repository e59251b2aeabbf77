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
// A read error is taken as the end of the input.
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
  // read error. The descriptor stays open; the caller closes it.
  static std::shared_ptr<const InputBuffer> from_fd(int fd);
  // A copy of the given bytes (tests, and inputs built in memory).
  static std::shared_ptr<const InputBuffer> from_string(std::string_view bytes);

  // True while a buffer maps the file with this device and inode: emptying
  // that file in place would take the bytes away from under its readers.
  static bool maps_file(dev_t device, ino_t inode);

  std::string_view bytes() const { return {data_, size_}; }
  bool mapped() const { return mapped_; }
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
  bool map_whole_file(int fd, std::size_t file_size, dev_t device, ino_t inode);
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
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

using InputRef = std::shared_ptr<const InputBuffer>;

}  // namespace qs

#endif
