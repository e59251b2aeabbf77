/*
 * Splits an input held in memory into lines, or into runs of plain lines, and gives each a class.
 * An advance records only offsets into the input and a count of edits; line() builds the bytes on
 * first use, and append_line passes the same offsets on to a text without building anything. The
 * views and offsets refer to the input itself, so its bytes must outlive the reader.
 */
#include "sps/line_reader.h"

#include <cstring>

#include "sps/scan.h"

namespace qs {

namespace {

struct Marker {
  unsigned bit;
  std::string_view text;  // a literal: NUL-terminated
};

constexpr Marker kMarkers[] = {
    {LINE_END_PROLOG, "%%EndProlog"},
    {LINE_PAGE, "%%Page"},
    {LINE_TRAILER, "%%Trailer"},
    {LINE_PAGES, "%%Pages"},
    {LINE_BEGIN_DOCUMENT, "%%BeginDocument"},
    {LINE_END_DOCUMENT, "%%EndDocument"},
    {0, {}},
};

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

const char* marker_text(unsigned line_class) {
  for (const Marker* m = kMarkers; m->bit != 0; ++m)
    if (m->bit == line_class) return m->text.data();
  return "<BAD_MARKER>";
}

unsigned classify_line(std::string_view line) {
  if (line.empty() || line[0] != '%' || (line.size() > 1 && line[1] != '%'))
    return LINE_ORDINARY;
  for (const Marker* m = kMarkers; m->bit != 0; ++m) {
    const std::size_t n = m->text.size();
    // The length test comes first, so line[2] and the compare stay inside the line. The byte after
    // the marker keeps prefixes apart: "%%Pages: 3" fails "%%Page" because an 's' follows, then
    // matches "%%Pages", where a ':' follows.
    if (line.size() >= n && line[2] == m->text[2] &&
        std::memcmp(line.data(), m->text.data(), n) == 0 &&
        (line.size() == n || !is_alnum(static_cast<unsigned char>(line[n]))))
      return m->bit;
  }
  return LINE_OTHER_DSC;
}

void LineReader::get_next_line() {
  cleared_ = false;
  const char* const b = input_.data();
  const std::size_t n = input_.size();
  for (;;) {
    if (pos_ >= n) {
      begin_ = end_ = n;
      edits_ = 0;
      line_ = Line{};
      line_ready_ = true;
      line_type_ = LINE_EOF;
      return;
    }
    std::size_t s = pos_;
    // Since b[s] needs no attention, the run holds at least this byte and pos_ moves forward.
    if (grouped_ && !starts_attention_line(b[s])) {
      // A plain line: it and the plain lines after it.
      PlainRun run = scan_plain(b, n, s);
      begin_ = s;
      end_ = pos_ = run.stop;
      edits_ = run.edits;
      line_ready_ = false;
      line_type_ = LINE_ORDINARY;
      return;
    }
    // Leading control bytes go (and NUL bytes, which never reach a line).
    // Stripping stops at LF and CR, so a line with an LF is never emptied.
    while (s < n && is_stripped(static_cast<unsigned char>(b[s]))) ++s;
    if (s == n) {  // a last line of control bytes only
      pos_ = n;
      continue;
    }
    LineScan ls = scan_line(b, n, s);
    pos_ = ls.end;
    begin_ = s;
    end_ = ls.end;
    edits_ = ls.edits;
    line_ready_ = false;
    // The offsets and line_ready_ must be set before this call: line() would otherwise hand back
    // the previous line.
    line_type_ = b[s] == '%' ? classify_line(line().bytes) : LINE_ORDINARY;
    return;
  }
}

const Line& LineReader::line() {
  if (line_ready_) return line_;
  line_ready_ = true;
  const char* begin = input_.data() + begin_;
  const std::size_t size = end_ - begin_;
  if (edits_ == 0) {
    line_ = Line{{begin, size}, true};
  } else {
    // The copy may store past the bytes it keeps, so the buffer is sized from the unfiltered
    // length and then cut to the count returned.
    scratch_.resize(size + kFilterSlack);
    scratch_.resize(filter_copy(begin, size, &scratch_[0]));
    line_ = Line{scratch_, false};
  }
  return line_;
}

void LineReader::append_line(TextBuilder& text) const {
  if (cleared_ || line_type_ == LINE_EOF) {
    text.start();
    return;
  }
  text.append_edited(input_.data() + begin_, end_ - begin_, edits_);
}

void LineReader::append_plain_lines(TextBuilder& text) {
  PlainRun run = scan_plain(input_.data(), input_.size(), pos_);
  if (run.stop > pos_)
    text.append_edited(input_.data() + pos_, run.stop - pos_, run.edits);
  // Only pos_ moves; the current line keeps its offsets and class.
  pos_ = run.stop;
}

}  // namespace qs
