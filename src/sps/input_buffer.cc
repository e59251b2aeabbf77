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
#include <set>
#include <utility>

namespace qs {

namespace {

constexpr std::size_t kFirstBlock = 1 << 20;
// Smaller files are read into the heap: a mapping each would meet the
// system's limit on mappings (about 65000) with that many inputs.
constexpr off_t kSmallestMapped = 64 << 10;

// The files mapped now, one entry per mapping.
std::multiset<std::pair<dev_t, ino_t>>& mapped_files() {
  static std::multiset<std::pair<dev_t, ino_t>> files;
  return files;
}

}  // namespace

bool InputBuffer::maps_file(dev_t device, ino_t inode) {
  return mapped_files().count({device, inode}) != 0;
}

InputBuffer::~InputBuffer() {
  if (mapped_) {
    munmap(data_, size_);
    auto& files = mapped_files();
    auto it = files.find({device_, inode_});
    if (it != files.end()) files.erase(it);
  } else if (spooled_) {
    munmap(data_, size_);
  } else {
    std::free(data_);
  }
}

std::shared_ptr<const InputBuffer> InputBuffer::from_fd(int fd) {
  std::shared_ptr<InputBuffer> in(new InputBuffer);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      st.st_size < kSmallestMapped) {
    // One byte more than the file: its end shows without a second block.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    for (;;) {
      if (in->size_ == capacity || in->data_ == nullptr) {
        if (in->data_ != nullptr) capacity *= 2;
        void* p = std::realloc(in->data_, capacity);
        if (p == nullptr) throw std::bad_alloc();
        in->data_ = static_cast<char*>(p);
      }
      ssize_t n = read(fd, in->data_ + in->size_, capacity - in->size_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return in;
      in->size_ += static_cast<std::size_t>(n);
    }
  }
  // A file is mapped when it is read from its start; a descriptor that was
  // already read from (standard input) is read on from where it stands.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      lseek(fd, 0, SEEK_CUR) == 0) {
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                   MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      posix_madvise(p, static_cast<std::size_t>(st.st_size),
                    POSIX_MADV_SEQUENTIAL);
      in->data_ = static_cast<char*>(p);
      in->size_ = static_cast<std::size_t>(st.st_size);
      in->mapped_ = true;
      in->device_ = st.st_dev;
      in->inode_ = st.st_ino;
      mapped_files().insert({st.st_dev, st.st_ino});
      return in;
    }
  }
  // Anything else goes through an unlinked temporary file: filling the page
  // cache and mapping it costs far less than faulting in as much fresh
  // memory. Should the file fail, what it took is read back.
  std::size_t capacity = 0;
#ifdef F_SETPIPE_SZ
  // A larger pipe: fewer, larger reads, fewer switches to the writer.
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
    (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kFirstBlock));
#endif
  if (std::FILE* spool = std::tmpfile()) {
    int sfd = fileno(spool);
    std::unique_ptr<char[]> block(new char[kFirstBlock]);
    std::size_t spooled = 0;
    // Into one growing block: the spooled bytes, then `more` of the block.
    auto read_back = [&](std::size_t more) {
      capacity = kFirstBlock;
      while (capacity < spooled + more) capacity *= 2;
      in->data_ = static_cast<char*>(std::malloc(capacity));
      if (in->data_ == nullptr) {
        std::fclose(spool);
        throw std::bad_alloc();
      }
      while (in->size_ < spooled) {
        ssize_t r = pread(sfd, in->data_ + in->size_, spooled - in->size_,
                          static_cast<off_t>(in->size_));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        in->size_ += static_cast<std::size_t>(r);
      }
      std::memcpy(in->data_ + in->size_, block.get(), more);
      in->size_ += more;
    };
#ifdef SPLICE_F_MOVE
    // From a pipe the kernel moves the bytes into the file itself. Whatever
    // stops it (end of input or not), reading goes on below from there.
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      for (;;) {
        ssize_t n = splice(fd, nullptr, sfd, nullptr, kFirstBlock, SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        spooled += static_cast<std::size_t>(n);
      }
    }
#endif
    bool in_file = true;
    while (in_file) {
      ssize_t n = read(fd, block.get(), kFirstBlock);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::size_t got = static_cast<std::size_t>(n), put = 0;
      while (put < got) {
        ssize_t w = write(sfd, block.get() + put, got - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        put += static_cast<std::size_t>(w);
      }
      if (put < got) {
        read_back(got);
        in_file = false;
      } else {
        spooled += got;
      }
    }
    if (in_file && spooled > 0) {
      void* p = mmap(nullptr, spooled, PROT_READ, MAP_PRIVATE, sfd, 0);
      if (p != MAP_FAILED) {
        in->data_ = static_cast<char*>(p);
        in->size_ = spooled;
        in->spooled_ = true;
      } else {
        read_back(0);
      }
    }
    std::fclose(spool);
    if (in_file) return in;
  }
  // Large blocks, grown geometrically; realloc of big blocks remaps pages
  // rather than copying them.
  for (;;) {
    if (in->size_ == capacity) {
      std::size_t grown = capacity == 0 ? kFirstBlock : capacity * 2;
      void* p = std::realloc(in->data_, grown);
      if (p == nullptr) throw std::bad_alloc();
      in->data_ = static_cast<char*>(p);
      capacity = grown;
    }
    ssize_t n = read(fd, in->data_ + in->size_, capacity - in->size_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in->size_ += static_cast<std::size_t>(n);
  }
  return in;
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
