// Line reader: cuts an input into lines and gives each line its DSC class.
//
// A line keeps its LF when the input had one, never holds a NUL byte, and has
// its leading control bytes stripped. Unchanged lines are views into the
// input; a line whose bytes had to change (NUL bytes dropped, CR LF read as
// LF) lives in the reader's own buffer until the next advance.
#ifndef QS_SPS_LINE_READER_H
#define QS_SPS_LINE_READER_H

#include <cstddef>
#include <string>
#include <string_view>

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

class LineReader {
 public:
  explicit LineReader(std::string_view input) : input_(input) {}

  // Moves to the next line, strips and classifies it.
  void get_next_line();
  // The same advance, named for a line the caller drops.
  void discard_line() { get_next_line(); }
  // Makes the current line empty without changing its class.
  void clear_line() { line_ = Line{}; }
  bool line_is(unsigned mask) const { return (line_type_ & mask) != 0; }

  const Line& line() const { return line_; }
  unsigned line_type() const { return line_type_; }

  // Moves over the plain lines that follow the current line, those that
  // reading would leave unchanged and class as LINE_ORDINARY (a first byte
  // from 0x20 up other than "%", or an LF alone; no CR LF; no NUL byte), and
  // returns their bytes. The current line stays; the next advance reads the
  // line after them.
  std::string_view take_plain_run();

 private:
  enum class Raw { kLine, kEnd };
  // One raw line, NUL bytes dropped and CR LF read as LF, into line_.
  Raw get_mallocked_line();
  // Whether the input bytes from `begin` to `end` hold a NUL byte.
  bool has_nul(std::size_t begin, std::size_t end);

  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t no_nul_before_ = 0;  // no NUL byte from pos_ up to here
  Line line_;
  unsigned line_type_ = 0;
  std::string scratch_;
};

}  // namespace qs

#endif
