#include "sps/gather_writer.h"

#include <cstring>

#include "sps/scan.h"

namespace qs {

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;
// Input texts at least this long are written from where they stand.
constexpr std::size_t kWrittenInPlace = 4096;
// Written out when this much is gathered, or this many pieces.
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kMaxPieces = 1024;

}  // namespace

void GatherWriter::start(ByteSink* sink) {
  sink_ = sink;
  buffer_.reset(new char[kOutputBuffer + kFilterSlack]);
  buffer_used_ = 0;
  pending_.clear();
  pending_.reserve(kMaxPieces);
  pending_bytes_ = 0;
}

void GatherWriter::stop() {
  sink_ = nullptr;
  buffer_.reset();
}

int GatherWriter::flush() {
  int failed = 0;
  std::size_t first = 0;
  const std::size_t n = pending_.size();
  while (first < n) {
    std::size_t count = n - first < kMaxPieces ? n - first : kMaxPieces;
    std::size_t done = sink_->write(&pending_[first], static_cast<int>(count));
    if (done == 0) {
      failed = 1;
      break;
    }
    while (first < n && done >= pending_[first].iov_len)
      done -= pending_[first++].iov_len;
    if (done > 0) {
      iovec& part = pending_[first];
      part.iov_base = static_cast<char*>(part.iov_base) + done;
      part.iov_len -= done;
    }
  }
  pending_.clear();
  pending_bytes_ = 0;
  buffer_used_ = 0;
  return failed;
}

void GatherWriter::add_piece(const char* data, std::size_t size) {
  if (!pending_.empty()) {
    iovec& last = pending_.back();
    if (static_cast<char*>(last.iov_base) + last.iov_len == data) {
      last.iov_len += size;
      pending_bytes_ += size;
      return;
    }
  }
  pending_.push_back({const_cast<char*>(data), size});
  pending_bytes_ += size;
}

int GatherWriter::add(std::string_view bytes, bool lasting) {
  int failed = 0;
  if (lasting && bytes.size() >= kWrittenInPlace) {
    // In writes of at most kFlushBytes: larger ones are throttled harder.
    while (bytes.size() > kFlushBytes) {
      add_piece(bytes.data(), kFlushBytes);
      failed += flush();
      bytes.remove_prefix(kFlushBytes);
    }
    add_piece(bytes.data(), bytes.size());
  } else {
    if (buffer_used_ + bytes.size() > kOutputBuffer) failed += flush();
    if (bytes.size() > kOutputBuffer) {
      // A long transient piece: written at once, from where it stands.
      add_piece(bytes.data(), bytes.size());
      return failed + flush();
    }
    char* to = buffer_.get() + buffer_used_;
    std::memcpy(to, bytes.data(), bytes.size());
    buffer_used_ += bytes.size();
    add_piece(to, bytes.size());
  }
  if (pending_.size() >= kMaxPieces || pending_bytes_ >= kFlushBytes)
    failed += flush();
  return failed;
}

int GatherWriter::add_filtered(std::string_view bytes, char& last) {
  int failed = 0;
  constexpr std::size_t kBlock = kOutputBuffer / 4;
  while (!bytes.empty()) {
    std::size_t n = bytes.size() < kBlock ? bytes.size() : kBlock;
    // A CR and the LF it is dropped for go in one block.
    if (n < bytes.size() && n > 1 && bytes[n - 1] == '\r' && bytes[n] == '\n') --n;
    if (buffer_used_ + n > kOutputBuffer) failed += flush();
    char* to = buffer_.get() + buffer_used_;
    std::size_t got = filter_copy(bytes.data(), n, to);
    bytes.remove_prefix(n);
    if (got == 0) continue;
    last = to[got - 1];
    buffer_used_ += got;
    add_piece(to, got);
    if (pending_.size() >= kMaxPieces || pending_bytes_ >= kFlushBytes)
      failed += flush();
  }
  return failed;
}

}  // namespace qs
