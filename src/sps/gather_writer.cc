#include "sps/gather_writer.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "base/temp_files.h"
#include "sps/scan.h"

namespace qs {

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;
// Input texts at least this long are written from where they stand.
constexpr std::size_t kWrittenInPlace = 4096;
// Written out when this much is gathered, or this many pieces.
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kMaxPieces = 1024;
// In the background: batches handed over and not yet written, and the
// bytes copied into their buffers.
constexpr std::size_t kMaxBatches = 64;
constexpr std::size_t kMaxCopied = 2 << 20;
static_assert(kOutputBuffer == GatherWriter::kBufferSize &&
                  kWrittenInPlace == GatherWriter::kShortPiece &&
                  kFlushBytes == GatherWriter::kFlushAt,
              "the short path of add() decides as add_any() does");

std::unique_ptr<char[]> new_buffer() {
  return std::unique_ptr<char[]>(new char[kOutputBuffer + kFilterSlack]);
}

// Room for the filtered bytes of texts of runs between two writes: at most
// what stood pending before a text, what one write of it takes and one
// block more.
constexpr std::size_t kFilterBlock = kFlushBytes / 4;
constexpr std::size_t kSideBuffer = 2 * kFlushBytes + kFilterBlock;

std::unique_ptr<char[]> new_side_buffer() {
  return std::unique_ptr<char[]>(new char[kSideBuffer + kFilterSlack]);
}

}  // namespace

void GatherWriter::start(ByteSink* sink) {
  sink_ = sink;
  batch_.buffer = new_buffer();
  batch_.side.reset();
  buffer_used_ = 0;
  side_used_ = 0;
  counted_pieces_ = 0;
  batch_.pieces.clear();
  batch_.pieces.reserve(kMaxPieces);
  pending_bytes_ = 0;
}

void GatherWriter::write_in_background() {
  if (thread_.joinable() || sink_ == nullptr) return;
  quit_ = false;
  failed_ = 0;
  queued_copied_ = 0;
  // Room for every batch there can be at once (the handed ones and the
  // one gathered): the thread never allocates.
  spare_.reserve(kMaxBatches + 1);
  // The thread is started with the cleanup signals blocked and keeps them
  // so: they are taken by the main thread, which blocks them while it
  // creates or publishes a temporary.
  CleanupSignalsBlocked blocked;
  try {
    thread_ = std::thread(&GatherWriter::background_loop, this);
  } catch (const std::system_error&) {
    // No thread to be had (a limit of processes): the batches are written
    // here, the same bytes in the same order.
  }
}

void GatherWriter::stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  sink_ = nullptr;
  batch_.buffer.reset();
  batch_.side.reset();
  queue_.clear();
  spare_.clear();
}

bool GatherWriter::has_pending() const {
  if (!batch_.pieces.empty()) return true;
  if (!thread_.joinable()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() || failed_ != 0;
}

int GatherWriter::write_out(std::vector<iovec>& pieces) {
  int failed = 0;
  std::size_t first = 0;
  const std::size_t n = pieces.size();
  while (first < n) {
    std::size_t count = n - first < kMaxPieces ? n - first : kMaxPieces;
    std::size_t done = sink_->write(&pieces[first], static_cast<int>(count));
    if (done == 0) {
      failed = 1;
      break;
    }
    while (first < n && done >= pieces[first].iov_len)
      done -= pieces[first++].iov_len;
    if (done > 0) {
      iovec& part = pieces[first];
      part.iov_base = static_cast<char*>(part.iov_base) + done;
      part.iov_len -= done;
    }
  }
  pieces.clear();
  return failed;
}

void GatherWriter::background_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || quit_; });
    if (queue_.empty()) return;  // quit, nothing handed
    // The caller only adds at the back: the oldest batch stays in place.
    Batch& batch = queue_.front();
    lock.unlock();
    int failed = write_out(batch.pieces);
    lock.lock();
    failed_ += failed;
    queued_copied_ -= batch.copied;
    spare_.push_back(std::move(batch));
    queue_.pop_front();
    changed_.notify_all();
  }
}

int GatherWriter::wait_for_background() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty(); });
  int failed = failed_;
  failed_ = 0;
  return failed;
}

int GatherWriter::spill() {
  int failed;
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!batch_.pieces.empty()) {
      // Batches of pieces that stand where they are cost nothing to keep;
      // the copies in flight are held to a few buffers.
      const std::size_t copied = buffer_used_ + side_used_;
      changed_.wait(lock, [&] {
        return queue_.empty() || (queue_.size() < kMaxBatches &&
                                  queued_copied_ + copied <= kMaxCopied);
      });
      batch_.copied = copied;
      queued_copied_ += copied;
      queue_.push_back(std::move(batch_));
      if (!spare_.empty()) {
        batch_ = std::move(spare_.back());
        spare_.pop_back();
      } else {
        batch_ = Batch();
      }
      changed_.notify_all();
    }
    failed = failed_;
    failed_ = 0;
    lock.unlock();
    if (batch_.buffer == nullptr) {
      batch_.buffer = new_buffer();
      batch_.pieces.reserve(kMaxPieces);
    }
  } else {
    failed = write_out(batch_.pieces);
  }
  buffer_used_ = 0;
  side_used_ = 0;
  counted_pieces_ = 0;
  pending_bytes_ = 0;
  return failed;
}

int GatherWriter::flush() {
  int failed = spill();
  if (thread_.joinable()) failed += wait_for_background();
  return failed;
}

void GatherWriter::add_piece(const char* data, std::size_t size) {
  std::vector<iovec>& pieces = batch_.pieces;
  if (!pieces.empty()) {
    iovec& last = pieces.back();
    if (static_cast<char*>(last.iov_base) + last.iov_len == data) {
      last.iov_len += size;
      pending_bytes_ += size;
      return;
    }
  }
  pieces.push_back({const_cast<char*>(data), size});
  ++counted_pieces_;
  pending_bytes_ += size;
}

int GatherWriter::add_any(std::string_view bytes, bool lasting) {
  int failed = 0;
  if (lasting && bytes.size() >= kWrittenInPlace) {
    // In writes of at most kFlushBytes: larger ones are throttled harder.
    while (bytes.size() > kFlushBytes) {
      add_piece(bytes.data(), kFlushBytes);
      failed += spill();
      bytes.remove_prefix(kFlushBytes);
    }
    add_piece(bytes.data(), bytes.size());
  } else {
    if (buffer_used_ + bytes.size() > kOutputBuffer) failed += spill();
    if (bytes.size() > kOutputBuffer) {
      // A long transient piece: written at once, from where it stands.
      add_piece(bytes.data(), bytes.size());
      return failed + flush();
    }
    char* to = batch_.buffer.get() + buffer_used_;
    std::memcpy(to, bytes.data(), bytes.size());
    buffer_used_ += bytes.size();
    add_piece(to, bytes.size());
  }
  if (counted_pieces_ >= kMaxPieces || pending_bytes_ >= kFlushBytes)
    failed += spill();
  return failed;
}

int GatherWriter::add_filtered(std::string_view bytes, char& last) {
  int failed = 0;
  constexpr std::size_t kBlock = kOutputBuffer / 4;
  while (!bytes.empty()) {
    std::size_t n = bytes.size() < kBlock ? bytes.size() : kBlock;
    // A CR and the LF it is dropped for go in one block.
    if (n < bytes.size() && n > 1 && bytes[n - 1] == '\r' && bytes[n] == '\n') --n;
    if (buffer_used_ + n > kOutputBuffer) failed += spill();
    char* to = batch_.buffer.get() + buffer_used_;
    std::size_t got = filter_copy(bytes.data(), n, to);
    bytes.remove_prefix(n);
    if (got == 0) continue;
    last = to[got - 1];
    buffer_used_ += got;
    add_piece(to, got);
    if (counted_pieces_ >= kMaxPieces || pending_bytes_ >= kFlushBytes)
      failed += spill();
  }
  return failed;
}

int GatherWriter::add_span(const char* data, std::size_t size,
                           std::size_t& until_write, std::size_t& remaining) {
  int failed = 0;
  while (size > 0) {
    std::size_t n = size < until_write ? size : until_write;
    std::vector<iovec>& pieces = batch_.pieces;
    if (!pieces.empty() &&
        static_cast<const char*>(pieces.back().iov_base) + pieces.back().iov_len == data)
      pieces.back().iov_len += n;
    else
      pieces.push_back({const_cast<char*>(data), n});
    pending_bytes_ += n;
    data += n;
    size -= n;
    remaining -= n;
    until_write -= n;
    if (until_write == 0) {
      // Where one piece this long would be written: every kFlushAt bytes
      // while more than that is left.
      const bool in_side = batch_.side != nullptr && data >= batch_.side.get() &&
                           data < batch_.side.get() + kSideBuffer + kFilterSlack;
      failed += spill();
      until_write = remaining > kFlushBytes ? kFlushBytes : remaining + 1;
      ++counted_pieces_;  // the rest of the piece, pending from here on
      if (in_side && size > 0) {
        // The rest stood in the room of the batch just written, which is
        // filled afresh: it moves into the room of this one.
        if (batch_.side == nullptr) batch_.side = new_side_buffer();
        char* to = batch_.side.get() + side_used_;
        std::memmove(to, data, size);  // the same room, written out, in the foreground
        side_used_ += size;
        data = to;
      }
    }
  }
  return failed;
}

int GatherWriter::add_runs(const Text& text, char& last) {
  int failed = 0;
  std::size_t remaining = text.size();
  std::size_t until_write = remaining > kFlushBytes ? kFlushBytes : remaining + 1;
  ++counted_pieces_;
  text.for_each_run([&](std::string_view bytes, bool filtered) {
    if (bytes.empty()) return;
    if (!filtered) {
      last = bytes.back();
      failed += add_span(bytes.data(), bytes.size(), until_write, remaining);
      return;
    }
    if (batch_.side == nullptr) batch_.side = new_side_buffer();
    while (!bytes.empty()) {
      std::size_t n = bytes.size() < kFilterBlock ? bytes.size() : kFilterBlock;
      // A CR and the LF it is dropped for go in one block.
      if (n < bytes.size() && n > 1 && bytes[n - 1] == '\r' && bytes[n] == '\n') --n;
      if (side_used_ + n > kSideBuffer) {
        // Not met while writes go out every kFlushAt bytes; should it be,
        // what is pending goes now.
        failed += spill();
        ++counted_pieces_;
      }
      if (batch_.side == nullptr) batch_.side = new_side_buffer();
      char* to = batch_.side.get() + side_used_;
      std::size_t got = filter_copy(bytes.data(), n, to);
      bytes.remove_prefix(n);
      if (got == 0) continue;
      side_used_ += got;
      last = to[got - 1];
      failed += add_span(to, got, until_write, remaining);
    }
  });
  if (counted_pieces_ >= kMaxPieces || pending_bytes_ >= kFlushBytes)
    failed += spill();
  return failed;
}

}  // namespace qs
