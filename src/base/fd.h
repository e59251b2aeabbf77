// A small owner of an open file descriptor: closed when the owner goes out
// of scope, also when an exception passes.
#ifndef QS_BASE_FD_H
#define QS_BASE_FD_H

#include <fcntl.h>
#include <unistd.h>

namespace qs {

class FileDescriptor {
 public:
  // Opens the path; invalid when that fails, with errno set.
  FileDescriptor(const char* path, int flags) : fd_(::open(path, flags)) {}
  // Owns `fd`, as returned by a call such as openat (invalid when negative).
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace qs

#endif
