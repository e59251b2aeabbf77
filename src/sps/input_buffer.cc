#include "sps/input_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "sps/input_guard.h"
#include "sps/patient_read.h"

namespace qs {

namespace {

constexpr std::size_t kFirstBlock = 1 << 20;
// Smaller files are read into the heap: a mapping each would meet the
// system's limit on mappings (about 65000) with that many inputs.
constexpr off_t kSmallestMapped = 64 << 10;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes all of the bytes, or as many as the descriptor takes.
std::size_t write_all(int fd, const char* bytes, std::size_t size) {
  std::size_t put = 0;
  while (put < size) {
    ssize_t w = write(fd, bytes + put, size - put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    put += static_cast<std::size_t>(w);
  }
  return put;
}

// Every block that reads are made into starts on a page boundary: the
// kernel copies into it several times faster than into one that does not.
std::size_t page_size() {
  static const std::size_t size = [] {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
  }();
  return size;
}

char* aligned_block(std::size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, page_size(), size == 0 ? 1 : size) != 0)
    throw std::bad_alloc();
  return static_cast<char*>(p);
}

// A larger aligned block holding the `used` bytes of `old`, which goes.
char* grown_block(char* old, std::size_t used, std::size_t size) {
  char* p = aligned_block(size);
  if (used > 0) std::memcpy(p, old, used);
  std::free(old);
  return p;
}

struct FreeBlock {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

InputBuffer::~InputBuffer() {
  if (mapped_) {
    release_mapped_input(guard_slot_);
    munmap(data_, size_);
  } else if (spooled_) {
    munmap(data_, size_);
  } else {
    std::free(data_);
  }
}

// A file is mapped when it is read from its start; a descriptor that was
// already read from (standard input) is read on from where it stands.
std::shared_ptr<const InputBuffer> InputBuffer::from_fd(int fd,
                                                        std::string_view name) {
  std::shared_ptr<InputBuffer> in(new InputBuffer);
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode) && st.st_size > 0;
  // Beyond the budget of mappings, larger files are read the same way.
  if (regular && (st.st_size < kSmallestMapped || !mapping_budget_left())) {
    in->read_small_file(fd, static_cast<std::size_t>(st.st_size));
    return in;
  }
  if (regular && lseek(fd, 0, SEEK_CUR) == 0 &&
      in->map_whole_file(fd, static_cast<std::size_t>(st.st_size), name))
    return in;
  std::size_t capacity = 0;
  if (in->spool(fd, known && S_ISFIFO(st.st_mode), capacity)) return in;
  in->read_growing(fd, capacity);
  return in;
}

void InputBuffer::read_small_file(int fd, std::size_t file_size) {
  // One byte more than the file: its end shows without a second block.
  std::size_t capacity = file_size + 1;
  for (;;) {
    if (size_ == capacity || data_ == nullptr) {
      if (data_ != nullptr) capacity *= 2;
      data_ = grown_block(data_, size_, capacity);
    }
    ssize_t n = read_waiting(fd, data_ + size_, capacity - size_);
    if (n < 0) read_error_ = errno;
    if (n <= 0) return;
    size_ += static_cast<std::size_t>(n);
  }
}

bool InputBuffer::map_whole_file(int fd, std::size_t file_size,
                                 std::string_view name) {
  void* p = mmap(nullptr, file_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char*>(p);
  guard_slot_ = guard_mapped_input(data_, file_size, name);
  posix_madvise(p, file_size, POSIX_MADV_SEQUENTIAL);
  size_ = file_size;
  mapped_ = true;
  return true;
}

// Anything else goes through an unlinked temporary file: filling the page
// cache and mapping it costs far less than faulting in as much fresh
// memory. Should the file fail, what it took is read back.
bool InputBuffer::spool(int fd, bool fifo, std::size_t& capacity) {
#ifdef F_SETPIPE_SZ
  // A larger pipe: fewer, larger reads, fewer switches to the writer.
  if (fifo) (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kFirstBlock));
#endif
  std::unique_ptr<std::FILE, CloseFile> file(std::tmpfile());
  if (file == nullptr) return false;
  const int sfd = fileno(file.get());
  // Read into an aligned block and written on: cheaper than splicing the
  // pipe's pages into the file.
  std::unique_ptr<char, FreeBlock> block(aligned_block(kFirstBlock));
  std::size_t spooled = 0;
  for (;;) {
    ssize_t n = read_waiting(fd, block.get(), kFirstBlock);
    if (n < 0) read_error_ = errno;
    if (n <= 0) break;
    std::size_t got = static_cast<std::size_t>(n);
    if (write_all(sfd, block.get(), got) < got) {
      capacity = read_back(sfd, spooled, block.get(), got);
      return false;
    }
    spooled += got;
  }
  if (spooled > 0) {
    void* p = mmap(nullptr, spooled, PROT_READ, MAP_PRIVATE, sfd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<char*>(p);
      size_ = spooled;
      spooled_ = true;
    } else {
      read_back(sfd, spooled, block.get(), 0);
    }
  }
  return true;
}

std::size_t InputBuffer::read_back(int sfd, std::size_t spooled,
                                   const char* block, std::size_t more) {
  std::size_t capacity = kFirstBlock;
  while (capacity < spooled + more) capacity *= 2;
  data_ = aligned_block(capacity);
  while (size_ < spooled) {
    ssize_t r = pread(sfd, data_ + size_, spooled - size_,
                      static_cast<off_t>(size_));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    size_ += static_cast<std::size_t>(r);
  }
  std::memcpy(data_ + size_, block, more);
  size_ += more;
  return capacity;
}

// Large blocks, grown geometrically.
void InputBuffer::read_growing(int fd, std::size_t capacity) {
  for (;;) {
    if (size_ == capacity) {
      std::size_t grown = capacity == 0 ? kFirstBlock : capacity * 2;
      data_ = grown_block(data_, size_, grown);
      capacity = grown;
    }
    ssize_t n = read_waiting(fd, data_ + size_, capacity - size_);
    if (n < 0) read_error_ = errno;
    if (n <= 0) break;
    size_ += static_cast<std::size_t>(n);
  }
}

std::shared_ptr<const InputBuffer> InputBuffer::from_string(
    std::string_view bytes) {
  std::shared_ptr<InputBuffer> in(new InputBuffer);
  if (!bytes.empty()) {
    in->data_ = static_cast<char*>(std::malloc(bytes.size()));
    if (in->data_ == nullptr) throw std::bad_alloc();
    std::memcpy(in->data_, bytes.data(), bytes.size());
    in->size_ = bytes.size();
  }
  return in;
}

}  // namespace qs
