#include "sps/line_reader.h"

#include <cstring>

namespace qs {

namespace {

struct Marker {
  unsigned bit;
  const char* text;
};

constexpr Marker kMarkers[] = {
    {LINE_END_PROLOG, "%%EndProlog"},
    {LINE_PAGE, "%%Page"},
    {LINE_TRAILER, "%%Trailer"},
    {LINE_PAGES, "%%Pages"},
    {LINE_BEGIN_DOCUMENT, "%%BeginDocument"},
    {LINE_END_DOCUMENT, "%%EndDocument"},
    {0, nullptr},
};

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Bytes stripped from the start of a line: 0x01 to 0x1F but LF and CR.
// NUL bytes are dropped wherever they stand, so they are skipped here too.
bool is_stripped(unsigned char c) {
  return c < 0x20 && c != '\n' && c != '\r';
}

}  // namespace

const char* marker_text(unsigned line_class) {
  for (const Marker* m = kMarkers; m->bit != 0; ++m)
    if (m->bit == line_class) return m->text;
  return "<BAD_MARKER>";
}

unsigned classify_line(std::string_view line) {
  if (line.empty() || line[0] != '%' || (line.size() > 1 && line[1] != '%'))
    return LINE_ORDINARY;
  for (const Marker* m = kMarkers; m->bit != 0; ++m) {
    std::size_t n = std::strlen(m->text);
    if (line.size() >= n && line.compare(0, n, m->text) == 0 &&
        (line.size() == n || !is_alnum(static_cast<unsigned char>(line[n]))))
      return m->bit;
  }
  return LINE_OTHER_DSC;
}

// The input is searched for NUL bytes in windows ahead of the lines, so that
// each byte is searched once however short the lines are.
bool LineReader::has_nul(std::size_t begin, std::size_t end) {
  if (end <= no_nul_before_) return false;
  constexpr std::size_t kWindow = 1 << 16;
  std::size_t from = begin > no_nul_before_ ? begin : no_nul_before_;
  std::size_t to = end - from > kWindow ? end : from + kWindow;
  if (to > input_.size()) to = input_.size();
  const void* nul = std::memchr(input_.data() + from, '\0', to - from);
  no_nul_before_ =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - input_.data())
          : to;
  return no_nul_before_ < end;
}

LineReader::Raw LineReader::get_mallocked_line() {
  for (;;) {
    if (pos_ >= input_.size()) return Raw::kEnd;
    const char* start = input_.data() + pos_;
    std::size_t rest = input_.size() - pos_;
    const void* lf = std::memchr(start, '\n', rest);
    std::size_t len =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1
           : rest;
    pos_ += len;
    // Leading control bytes go (and NUL bytes, which never reach a line).
    // Stripping stops at LF and CR, so a line with an LF is never emptied.
    std::size_t skip = 0;
    while (skip < len && is_stripped(static_cast<unsigned char>(start[skip])))
      ++skip;
    if (skip == len) continue;  // a last line of control bytes only
    bool crlf = lf != nullptr && len - skip >= 2 && start[len - 2] == '\r';
    const char* body = start + skip;
    std::size_t body_len = len - skip;
    if (!crlf && !has_nul(pos_ - body_len, pos_)) {
      line_ = Line{{body, body_len}, true};
      return Raw::kLine;
    }
    scratch_.clear();
    std::size_t keep = crlf ? body_len - 2 : body_len;
    // The runs between NUL bytes are copied whole.
    for (const char *p = body, *end = body + keep; p < end;) {
      const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(end - p));
      const char* stop = nul ? static_cast<const char*>(nul) : end;
      scratch_.append(p, static_cast<std::size_t>(stop - p));
      p = nul ? stop + 1 : end;
    }
    if (crlf) scratch_.push_back('\n');
    line_ = Line{scratch_, false};
    return Raw::kLine;
  }
}

std::string_view LineReader::take_plain_run() {
  const char* const base = input_.data();
  const std::size_t size = input_.size();
  const std::size_t from = pos_;
  std::size_t p = from;
  while (p < size) {
    unsigned char first = static_cast<unsigned char>(base[p]);
    if ((first < 0x20 && first != '\n') || first == '%') break;
    const void* lf = std::memchr(base + p, '\n', size - p);
    std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1
           : size;
    if (lf != nullptr && end - p >= 2 && base[end - 2] == '\r') break;
    if (end > no_nul_before_ && has_nul(p, end)) break;
    p = end;
  }
  pos_ = p;
  return {base + from, p - from};
}

void LineReader::get_next_line() {
  line_ = Line{};
  if (get_mallocked_line() == Raw::kEnd) {
    line_type_ = LINE_EOF;
    return;
  }
  // Most lines do not begin with "%": no table to scan.
  line_type_ = line_.bytes[0] == '%' ? classify_line(line_.bytes) : LINE_ORDINARY;
}

}  // namespace qs
