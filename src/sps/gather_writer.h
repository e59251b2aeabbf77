// The writev engine under every output stream.
//
// Short pieces are copied into the engine's buffer; large input texts are
// handed to the sink from where they stand (the mapped input or the
// document's own copy), so a page text is copied once, by the kernel. Such
// a text must stay alive until the next flush: the document outlives its
// output streams. Pieces go out when 1 MB or 1024 pieces are gathered:
// writes much larger than that make the kernel's dirty-page throttling
// uneven.
//
// In the background (two output files), what is gathered goes to a thread
// of the engine's own that writes it while the next batches are gathered:
// the two files are written at once. Batches that point into the document
// queue up freely; those with copies are held to a few buffers. The thread reads only
// its batch and the texts the batch points into, which nothing changes
// while output is written. A failed write of a batch is counted at the next
// hand-over or flush.
#ifndef QS_SPS_GATHER_WRITER_H
#define QS_SPS_GATHER_WRITER_H

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "sps/byte_sink.h"
#include "sps/text.h"

namespace qs {

class GatherWriter {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;
  // Input texts at least this long are written from where they stand.
  static constexpr std::size_t kShortPiece = 4096;
  // Written out when this much is gathered, or this many pieces.
  static constexpr std::size_t kFlushAt = 1 << 20;

  GatherWriter() = default;
  GatherWriter(const GatherWriter&) = delete;
  GatherWriter& operator=(const GatherWriter&) = delete;
  ~GatherWriter() { stop(); }

  // Gathers for `sink` (which outlives the engine's use of it).
  void start(ByteSink* sink);
  // From here on, batches are written by a thread of the engine's own.
  void write_in_background();
  // Ends the thread and releases the buffers; nothing may be pending.
  void stop();

  // Gathers the bytes, writing out as needed. `lasting`: they stay where
  // they are until the next flush. Returns the writes that failed.
  int add(std::string_view bytes, bool lasting) {
    // Most pieces are short and follow the last one in the buffer.
    if (bytes.size() < kShortPiece && buffer_used_ + bytes.size() <= kBufferSize &&
        pending_bytes_ + bytes.size() < kFlushAt && !batch_.pieces.empty()) {
      char* to = batch_.buffer.get() + buffer_used_;
      iovec& last = batch_.pieces.back();
      if (static_cast<char*>(last.iov_base) + last.iov_len == to) {
        std::memcpy(to, bytes.data(), bytes.size());
        buffer_used_ += bytes.size();
        last.iov_len += bytes.size();
        pending_bytes_ += bytes.size();
        return 0;
      }
    }
    return add_any(bytes, lasting);
  }
  // Gathers input bytes without their edits (NUL bytes, the CR of CR LF),
  // copied into the buffer. Sets `last` to the last byte gathered, if any.
  int add_filtered(std::string_view bytes, char& last);
  // Gathers a text of several runs, at least kShortPiece bytes, as the one
  // piece of its bytes that it stands for: in writes of at most kFlushAt
  // bytes, the ranges as read from where they stand, the filtered ones
  // copied into room of the batch's own. Writes thus go out where they
  // would for one piece of the same length. Sets `last` to its last byte.
  int add_runs(const Text& text, char& last);
  // Writes every pending piece, the background's included, and returns when
  // they are written; a failed write drops what was pending. Returns the
  // writes that failed.
  int flush();
  bool has_pending() const;
  // Waits for the batch in the background, if any, and returns its failed
  // writes: from here on every failure of a batch handed over is counted,
  // as it would be had the batch been written by the caller.
  int settle() { return thread_.joinable() ? wait_for_background() : 0; }

 private:
  struct Batch {
    std::unique_ptr<char[]> buffer;  // copies of short pieces
    std::unique_ptr<char[]> side;    // filtered bytes of texts of runs
    std::vector<iovec> pieces;       // in order
    std::size_t copied = 0;          // bytes in buffer and side
  };

  int add_any(std::string_view bytes, bool lasting);
  void add_piece(const char* data, std::size_t size);
  // Sends the gathered batch on its way: to the thread, or written here.
  int spill();
  // Writes the pieces; 1 when a write failed, else 0.
  int write_out(std::vector<iovec>& pieces);
  // Waits for the thread's batch; returns the failures counted so far.
  int wait_for_background();
  void background_loop();

  // One span of a text of runs, written in place; spills at the piece's
  // write boundaries.
  int add_span(const char* data, std::size_t size, std::size_t& until_write,
               std::size_t& remaining);

  ByteSink* sink_ = nullptr;
  Batch batch_;  // being gathered
  std::size_t buffer_used_ = 0;
  std::size_t side_used_ = 0;
  std::size_t pending_bytes_ = 0;
  // The pieces pending as one piece per text counts them: the limit of
  // pieces a batch holds.
  std::size_t counted_pieces_ = 0;

  // The background: the batches handed over, oldest first (the thread
  // writes the first), the written ones for reuse, and what came of them.
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  std::vector<Batch> spare_;
  std::size_t queued_copied_ = 0;
  bool quit_ = false;
  int failed_ = 0;       // failed writes of handed batches, not yet counted
};

}  // namespace qs

#endif
