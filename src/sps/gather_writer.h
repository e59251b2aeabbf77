// The writev engine under every output stream.
//
// Short pieces are copied into the engine's buffer; large input texts are
// handed to the sink from where they stand (the mapped input or the
// document's own copy), so a page text is copied once, by the kernel. Such
// a text must stay alive until the next flush: the document outlives its
// output streams. Pieces go out when 1 MB or 1024 pieces are gathered:
// writes much larger than that make the kernel's dirty-page throttling
// uneven.
#ifndef QS_SPS_GATHER_WRITER_H
#define QS_SPS_GATHER_WRITER_H

#include <sys/uio.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "sps/byte_sink.h"

namespace qs {

class GatherWriter {
 public:
  // Gathers for `sink` (which outlives the engine's use of it).
  void start(ByteSink* sink);
  // Releases the buffer; nothing may be pending.
  void stop();

  // Gathers the bytes, writing out as needed. `lasting`: they stay where
  // they are until the next flush. Returns the writes that failed.
  int add(std::string_view bytes, bool lasting);
  // Gathers input bytes without their edits (NUL bytes, the CR of CR LF),
  // copied into the buffer. Sets `last` to the last byte gathered, if any.
  int add_filtered(std::string_view bytes, char& last);
  // Writes every pending piece; a failed write drops what was pending.
  // Returns 1 when a write failed, else 0.
  int flush();
  bool has_pending() const { return !pending_.empty(); }

 private:
  void add_piece(const char* data, std::size_t size);

  ByteSink* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // copies of short pieces
  std::size_t buffer_used_ = 0;
  std::vector<iovec> pending_;  // pieces not yet written, in order
  std::size_t pending_bytes_ = 0;
};

}  // namespace qs

#endif
