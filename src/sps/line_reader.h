// Line reader: cuts an input into lines and gives each line its DSC class.
//
// A line keeps its LF when the input had one, never holds a NUL byte, and has
// its leading control bytes stripped; CR LF is read as LF.
#ifndef QS_SPS_LINE_READER_H
#define QS_SPS_LINE_READER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "sps/scan.h"
#include "sps/text.h"

namespace qs {

enum LineClass : unsigned {
  LINE_END_PROLOG = 4,
  LINE_PAGE = 8,
  LINE_TRAILER = 16,
  LINE_PAGES = 32,
  LINE_ORDINARY = 64,
  LINE_OTHER_DSC = 128,
  LINE_BEGIN_DOCUMENT = 256,
  LINE_END_DOCUMENT = 512,
  LINE_EOF = 1024,
};

// The DSC comment for a class bit, as read and as written: "%%Page" for
// LINE_PAGE; "<BAD_MARKER>" for a bit that has no marker.
const char* marker_text(unsigned line_class);

// The class of one line (after stripping), by the marker table.
unsigned classify_line(std::string_view line);

struct Line {
  std::string_view bytes;  // empty at the end of the input
  bool from_input = false;  // bytes point into the input, unchanged
};

// Reads the lines of one input. Lines are found by one pass over the bytes
// (sps/scan.h): only the lines that start with "%" or with a stripped byte
// are looked at one by one; the plain lines between them are taken in runs.
class LineReader {
 public:
  // `grouped`: a plain line comes as one current line together with the
  // plain lines after it (the parser, to which they are all LINE_ORDINARY);
  // otherwise every line comes by itself.
  explicit LineReader(std::string_view input, bool grouped = false)
      : input_(input), grouped_(grouped) {}

  // Moves to the next line, strips and classifies it.
  void get_next_line();
  // The same advance, named for a line the caller drops.
  void discard_line() { get_next_line(); }
  // Makes the current line empty without changing its class.
  void clear_line() {
    cleared_ = true;
    line_ = Line{};
    line_ready_ = true;
  }
  bool line_is(unsigned mask) const { return (line_type_ & mask) != 0; }

  // The current line as read: stripped, NUL bytes dropped, CR LF as LF.
  // Unchanged lines are views into the input; a changed line is built in
  // the reader's own buffer on first use and lives until the next advance.
  const Line& line();
  unsigned line_type() const { return line_type_; }
  // The first byte of the current line; a NUL byte at the end of the input.
  char first_byte() const { return begin_ < end_ ? input_[begin_] : '\0'; }
  // Where the next line starts.
  std::size_t position() const { return pos_; }

  // Appends the current line to `text`, as ranges of the input.
  void append_line(TextBuilder& text) const;
  // Moves over the plain lines that follow the current line (lines that do
  // not start with "%" or a stripped byte, all LINE_ORDINARY) and appends
  // them to `text`. The next advance reads the line after them.
  void append_plain_run(TextBuilder& text) {
    // Most often the next line needs attention: there is no run to take.
    if (pos_ < input_.size() && !starts_attention_line(input_[pos_]))
      append_plain_lines(text);
  }

 private:
  void append_plain_lines(TextBuilder& text);

  std::string_view input_;
  bool grouped_;
  std::size_t pos_ = 0;   // where the next line starts
  // The current line: its bytes after stripping, and its edits.
  std::size_t begin_ = 0, end_ = 0, edits_ = 0;
  bool cleared_ = false;
  unsigned line_type_ = 0;
  Line line_;
  bool line_ready_ = true;
  std::string scratch_;
};

}  // namespace qs

#endif
