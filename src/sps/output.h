// The PostScript output stream: every byte written into an output file.
//
// An SPS_out owns its open file and an output buffer, counts failed writes
// and the page headers written. Input texts go out byte for byte; the
// program's own lines (identification, "%%EndProlog", "%%Page" headers, the
// "%%EndDocument" of a placed page, "%%Trailer", "%%Pages") always start a
// line: after an input text that lacks its final LF, one LF comes first.
#ifndef QS_SPS_OUTPUT_H
#define QS_SPS_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/uio.h>

#include "sps/document.h"
#include "sps/text.h"

namespace qs {

// Owns its file from open_SPS to close_SPS; a stream still open when it is
// destroyed is closed first, so its buffer is never flushed after it is freed.
//
// Output is gathered and written with writev: short pieces are copied into
// the stream's buffer, large input texts are written from where they stand
// (the mapped input or the document's own copy), so a page text is copied
// once, by the kernel. Such a text must stay alive until the next flush: the
// document outlives its output streams. When the program ends on an error,
// what the open streams gathered is still written.
struct SPS_out {
  SPS_out() = default;
  SPS_out(const SPS_out&) = delete;
  SPS_out& operator=(const SPS_out&) = delete;
  ~SPS_out();

  int write_errors = 0;
  std::FILE* file = nullptr;
  std::int64_t pages_written = 0;
  bool at_line_start = true;  // the last byte written was an LF, or none yet
  std::unique_ptr<char[]> buffer;  // copies of short pieces
  std::size_t buffer_used = 0;
  std::vector<iovec> pending;  // pieces not yet written, in order
  std::size_t pending_bytes = 0;
  SPS_out* next_open = nullptr;  // the streams open now, for the exit
};

void open_SPS(std::FILE* file, SPS_out& out);
// Flushes and closes; a failed flush or close counts as a write error.
void close_SPS(SPS_out& out);

// An input text, byte for byte; an absent text writes nothing.
void put_PStext(SPS_out& out, const Text& text);
void put_PStext(SPS_out& out, std::string_view bytes);
// One of the program's own lines: starts a line, then the bytes.
void put_own_line(SPS_out& out, std::string_view bytes);

void put_prolog(SPS_out& out, const SPS_doc& doc, const char* own_id);
void put_page_header(SPS_out& out, std::int64_t log_page_number);
void put_page(SPS_out& out, const SPS_page& page);
void put_blank_page(SPS_out& out);
void put_trailer(SPS_out& out, const SPS_doc& doc);

}  // namespace qs

#endif
