// Where the bytes of an output stream go: a file, or memory (tests, and
// outputs that are not files). The stream hands over its gathered pieces in
// order; a sink writes some leading part of them or fails.
#ifndef QS_SPS_BYTE_SINK_H
#define QS_SPS_BYTE_SINK_H

#include <sys/uio.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace qs {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes a leading part of the pieces; returns its length, at least one
  // byte, or 0 when the write failed.
  virtual std::size_t write(const iovec* pieces, int count) = 0;
  // Ends the output; false when that fails (a full disk may show only here).
  virtual bool close() = 0;
};

// An open file, written with writev on its descriptor; closed by close().
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  std::size_t write(const iovec* pieces, int count) override;
  bool close() override;

 private:
  std::FILE* file_;
};

// Appends every byte to a string that the caller owns and reads.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::string& bytes) : bytes_(bytes) {}
  std::size_t write(const iovec* pieces, int count) override;
  bool close() override { return true; }

 private:
  std::string& bytes_;
};

}  // namespace qs

#endif
