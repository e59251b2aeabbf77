/*
 * Writes an output document piece by piece: head, pages with numbered headers, trailer with the
 * page total. The put_ functions send their bytes through an SPS_out, which passes them to its
 * gatherer and tracks whether the last byte ended a line. Each page header advances one counter,
 * and put_trailer prints it, so the trailer has to come after the last page. Failed writes do not
 * stop the output; they are reported on stderr and counted.
 */
#include "sps/output.h"

#include <cinttypes>
#include <cstring>
#include <cstdlib>
#include <string>

#include "base/fatal.h"
#include "sps/line_reader.h"

namespace qs {

namespace {

// Writes the decimal form of v at p (at most 20 bytes); returns its end.
char* put_decimal(char* p, std::int64_t v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Negating as unsigned also works for the lowest value, whose magnitude 2^63 does not fit in an
  // int64_t.
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v)
                          : static_cast<std::uint64_t>(v);
  if (v < 0) *p++ = '-';
  int n = 1;
  for (std::uint64_t t = u; t >= 10; t /= 10) ++n;
  char* end = p + n;
  char* q = end;
  // Two digits a step, from the right. For 1234, n is 4; 34 gives index 68 and the pair "34", then
  // u is 12 and the last step takes "12" from index 24.
  while (u >= 100) {
    const std::size_t i = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    *--q = kPairs[i + 1];
    *--q = kPairs[i];
  }
  if (u >= 10) {
    const std::size_t i = static_cast<std::size_t>(u) * 2;
    *--q = kPairs[i + 1];
    *--q = kPairs[i];
  } else {
    *--q = static_cast<char>('0' + u);
  }
  return end;
}

}  // namespace

void SPS_out::count_write_errors(int failed) {
  for (; failed > 0; --failed) {
    std::fputs(kWriteError, stderr);
    ++write_errors_;
  }
}

void SPS_out::open(std::unique_ptr<ByteSink> sink) {
  sink_ = std::move(sink);
  write_errors_ = 0;
  pages_written_ = 0;
  at_line_start_ = true;
  gather_.start(sink_.get());
}

SPS_out::~SPS_out() { close(); }

void SPS_out::close() {
  if (sink_ == nullptr) return;
  // A full disk may show only here, when the last pieces go out.
  const int errors = write_errors_;
  count_write_errors(gather_.flush());
  bool failed = !sink_->close();
  // A failed close adds an error only if the flush just before it added none.
  if (failed && write_errors_ == errors) count_write_errors(1);
  sink_.reset();
  gather_.stop();
}

void SPS_out::write_without_sink() { count_write_errors(1); }

void SPS_out::write_filtered(std::string_view bytes) {
  if (bytes.empty()) return;
  if (sink_ == nullptr) {
    count_write_errors(1);
    return;
  }
  // Seeded with the present state, so at_line_start_ keeps its value if the call leaves `last`
  // alone.
  char last = at_line_start_ ? '\n' : ' ';
  count_write_errors(gather_.add_filtered(bytes, last));
  at_line_start_ = last == '\n';
}

void SPS_out::write_runs(const Text& text) {
  if (text.empty()) return;
  char last = at_line_start_ ? '\n' : ' ';
  count_write_errors(gather_.add_runs(text, last));
  at_line_start_ = last == '\n';
}

void open_SPS(std::FILE* file, SPS_out& out) {
  out.open(file != nullptr ? std::make_unique<FileSink>(file) : nullptr);
}

void close_SPS(SPS_out& out) { out.close(); }

void put_text_of_runs(SPS_out& out, const Text& text) {
  if (!out.is_open()) {
    // Without a sink every write fails: one failure for the text.
    out.write(text.is_view() ? text.view() : text.str(), true);
    return;
  }
  // A long text of runs goes out as one piece of its length would.
  if (text.size() >= GatherWriter::kShortPiece) {
    out.write_runs(text);
    return;
  }
  text.for_each_run([&](std::string_view bytes, bool filtered) {
    if (filtered)
      out.write_filtered(bytes);
    else
      out.write(bytes, true);
  });
}

namespace {

// The setup with `feature` at the end of its section: before the document's
// "%%EndSetup", or in a section of its own after whatever the setup holds.
void put_setup_with(SPS_out& out, const Text& setup, std::string_view feature) {
  std::string t = setup.str();
  constexpr std::string_view kEnd = "%%EndSetup";
  std::size_t end = t.rfind(kEnd);
  // Only a marker at the start of a line counts; one in mid-line sends the search further back. In
  // "a\n%%EndSetup\n" the marker is found at 2, after an LF, and the feature goes in there. The
  // test of end > 0 keeps t[end - 1] inside the string.
  while (end != std::string::npos && end > 0 && t[end - 1] != '\n')
    end = t.rfind(kEnd, end - 1);
  if (end != std::string::npos) {
    t.insert(end, feature);
  } else {
    if (!t.empty() && t.back() != '\n') t += '\n';
    t += "%%BeginSetup\n";
    // The feature must end with an LF, or "%%EndSetup" would join its last line.
    t += feature;
    t += "%%EndSetup\n";
  }
  // t ends with this function, so it is written as bytes that do not last.
  put_PStext(out, t);
}

}  // namespace

void put_prolog(SPS_out& out, const SPS_doc& doc, const char* own_id,
                std::string_view setup_feature) {
  put_PStext(out, doc.first_line);
  if (own_id != nullptr) put_own_line(out, own_id);
  put_PStext(out, doc.prolog);
  put_own_line(out, std::string(marker_text(LINE_END_PROLOG)) + "\n");
  if (setup_feature.empty())
    put_PStext(out, doc.setup);
  else
    put_setup_with(out, doc.setup, setup_feature);
}

void put_page_header(SPS_out& out, std::int64_t log_page_number) {
  // Counted before anything is written, so a failed write does not shift later ordinals.
  const std::int64_t ordinal = out.count_page();
  // The marker, ": ", the label, " ", the ordinal, LF.
  char line[64];
  // 64 bytes are enough: 8 for "%%Page: ", at most 20 for each number, a space and an LF make 50.
  char* p = line;
  static const std::string head = std::string(marker_text(LINE_PAGE)) + ": ";
  std::memcpy(p, head.data(), head.size());
  p += head.size();
  char* const label = p;
  p = put_decimal(p, log_page_number);
  const std::size_t label_size = static_cast<std::size_t>(p - label);
  *p++ = ' ';
  if (log_page_number == ordinal) {
    // Most often the label is the ordinal: its digits once more.
    std::memcpy(p, label, label_size);
    p += label_size;
  } else {
    p = put_decimal(p, ordinal);
  }
  *p++ = '\n';
  put_own_line(out, std::string_view(line, static_cast<std::size_t>(p - line)));
}

void put_page(SPS_out& out, const SPS_page& page) {
  put_page_header(out, page.log_page_number);
  put_PStext(out, page.text);
}

void put_blank_page(SPS_out& out) {
  // The label is 0 but the page still takes the next ordinal: as the fifth page it gets "%%Page: 0
  // 5".
  put_page_header(out, 0);
  put_PStext(out, "showpage\n");
}

void put_trailer(SPS_out& out, const SPS_doc& doc) {
  put_own_line(out, std::string(marker_text(LINE_TRAILER)) + "\n");
  put_PStext(out, doc.trailer);
  // At most 30 bytes are used: 9 for "%%Pages: ", 20 for the number and the LF.
  char line[48];
  char* p = line;
  static const std::string head = std::string(marker_text(LINE_PAGES)) + ": ";
  std::memcpy(p, head.data(), head.size());
  p += head.size();
  p = put_decimal(p, out.pages_written());
  *p++ = '\n';
  put_own_line(out, std::string_view(line, static_cast<std::size_t>(p - line)));
}

}  // namespace qs
