// The PostScript output stream: every byte written into an output file.
//
// An SPS_out owns its sink and the engine that gathers its bytes, counts
// failed writes and the page headers written. Input texts go out byte for byte; the
// program's own lines (identification, "%%EndProlog", "%%Page" headers, the
// "%%EndDocument" of a placed page, "%%Trailer", "%%Pages") always start a
// line: after an input text that lacks its final LF, one LF comes first.
#ifndef QS_SPS_OUTPUT_H
#define QS_SPS_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "sps/byte_sink.h"
#include "sps/document.h"
#include "sps/gather_writer.h"
#include "sps/text.h"

namespace qs {

// The identification line of every output of actions B, F and G; read back
// as input, it marks the program's own output.
constexpr char own_ID[] = "%%Creator: QuireStitch, using input from:\n";

// Owns its sink from open_SPS to close_SPS; a stream still open when it is
// destroyed is closed first, so its buffer is never flushed after it is
// freed. Output is gathered by a GatherWriter (see there for the lifetime of
// the texts written). When the program ends on an error, what the open
// streams gathered is dropped: their files are temporaries, removed then.
class SPS_out {
 public:
  SPS_out() = default;
  SPS_out(const SPS_out&) = delete;
  SPS_out& operator=(const SPS_out&) = delete;
  ~SPS_out();

  // Starts the stream on a sink (null: every write counts as an error).
  void open(std::unique_ptr<ByteSink> sink);
  // Flushes and closes; a failed flush or close counts as a write error.
  void close();
  bool is_open() const { return sink_ != nullptr; }
  // From here on the stream's bytes are written by a thread of its own
  // (two output files: both are written at once).
  void write_in_background() { gather_.write_in_background(); }
  // Counts the failed writes of what went to the background so far.
  void settle() { count_write_errors(gather_.settle()); }

  // `lasting`: the bytes stay where they are until the stream is flushed.
  void write(std::string_view bytes, bool lasting) {
    if (bytes.empty()) return;
    at_line_start_ = bytes.back() == '\n';
    if (sink_ == nullptr) {
      write_without_sink();
      return;
    }
    if (int failed = gather_.add(bytes, lasting)) count_write_errors(failed);
  }
  // Input bytes without their edits (NUL bytes, the CR of CR LF).
  void write_filtered(std::string_view bytes);
  // A long text of several runs (see GatherWriter::add_runs).
  void write_runs(const Text& text);
  // After a text that lacks its final LF, one LF.
  void start_line() {
    if (!at_line_start_) write("\n", false);
  }
  // The ordinal of the next page, counted.
  std::int64_t count_page() { return ++pages_written_; }

  int write_errors() const { return write_errors_; }
  std::int64_t pages_written() const { return pages_written_; }

 private:
  void count_write_errors(int failed);
  void write_without_sink();

  std::unique_ptr<ByteSink> sink_;
  GatherWriter gather_;
  int write_errors_ = 0;
  std::int64_t pages_written_ = 0;  // the ordinal of the last page written
  bool at_line_start_ = true;  // the last byte written was an LF, or none yet
};

// open() on a FileSink of `file` (none when it is null).
void open_SPS(std::FILE* file, SPS_out& out);
void close_SPS(SPS_out& out);

// A text of runs (or any text, without a sink), byte for byte.
void put_text_of_runs(SPS_out& out, const Text& text);

// An input text, byte for byte; an absent text writes nothing.
inline void put_PStext(SPS_out& out, const Text& text) {
  // Most texts are one range of the input, as read.
  if (text.is_view())
    out.write(text.view(), true);
  else if (text.present())
    put_text_of_runs(out, text);
}
inline void put_PStext(SPS_out& out, std::string_view bytes) {
  out.write(bytes, false);
}
// One of the program's own lines: starts a line, then the bytes.
inline void put_own_line(SPS_out& out, std::string_view bytes) {
  out.start_line();
  out.write(bytes, false);
}

// The head of an output: first line, identification (when not null), prolog,
// "%%EndProlog" and setup; `setup_feature`, whole lines, goes at the end of
// the setup section (one of its own when the document has none).
void put_prolog(SPS_out& out, const SPS_doc& doc, const char* own_id,
                std::string_view setup_feature = {});
void put_page_header(SPS_out& out, std::int64_t log_page_number);
void put_page(SPS_out& out, const SPS_page& page);
void put_blank_page(SPS_out& out);
void put_trailer(SPS_out& out, const SPS_doc& doc);

}  // namespace qs

#endif
