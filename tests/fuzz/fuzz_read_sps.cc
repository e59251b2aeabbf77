// The document reader and parser on any bytes: it never fails but with its
// one input error, and the pieces it cuts keep the structure they promise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exit_stub.h"
#include "sps/document.h"
#include "sps/input_buffer.h"
#include "sps/line_reader.h"
#include "sps/scan.h"

namespace {

using qs_fuzz::fail;

// Calls f with every line of a text, each with its LF when it has one.
template <typename F>
void for_each_line(std::string_view text, F f) {
  std::size_t from = 0;
  // An empty text gives no call. The text "a\nb" gives "a\n" and then "b"; since end is always
  // beyond from, the loop finishes.
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    f(text.substr(from, end - from));
    from = end;
  }
}

// The mask may join several line classes; sharing one bit with it is enough to fail.
void no_line_of(std::string_view text, unsigned mask, const char* piece) {
  for_each_line(text, [&](std::string_view line) {
    if (qs::classify_line(line) & mask)
      fail(piece, "holds a line that should have ended it: " + std::string(line));
  });
}

// A page holds "%%Page" and "%%Trailer" lines only inside nested documents,
// and every nested document it holds is closed.
void check_page(std::string_view text) {
  // An end line at depth 0 is ignored, so the count cannot wrap below zero. For a begin line, a
  // "%%Page" line and an end line, depth goes 1, 1, 0 and the page line is accepted; without the
  // begin line it would fail.
  std::size_t depth = 0;
  for_each_line(text, [&](std::string_view line) {
    unsigned c = qs::classify_line(line);
    if (c == qs::LINE_BEGIN_DOCUMENT) ++depth;
    else if (c == qs::LINE_END_DOCUMENT && depth > 0) --depth;
    else if (depth == 0 && (c & (qs::LINE_PAGE | qs::LINE_TRAILER)))
      fail("page", "an outer DSC line inside a page: " + std::string(line));
  });
  if (depth != 0) fail("page", "an unclosed nested document");
}

// The portable scanning path cuts the same pieces as the path in use.
void same_on_the_portable_path(const qs::InputRef& input, const qs::SPS_doc& doc,
                               int ok) {
  const qs::ScanPath path = qs::scan_path();
  // With the portable path already in use, the second read would only be compared with itself.
  if (path == qs::ScanPath::kPortable) return;
  qs::select_scan_path(qs::ScanPath::kPortable);
  qs::SPS_doc other;
  const char* error = nullptr;
  int other_ok = qs::read_SPS(input, other, &error);
  // The path in use is restored before anything can fail, so the choice does not leak into later
  // inputs.
  qs::select_scan_path(path);
  // Presence is compared apart from size, because an absent piece and an empty one can both have
  // size 0.
  auto same = [](const qs::Text& a, const qs::Text& b) {
    return a.present() == b.present() && a.size() == b.size() && a.str() == b.str();
  };
  // The result and the page count are compared before the loop below uses the same index in both
  // page lists.
  if (other_ok != ok || other.page_count != doc.page_count ||
      !same(other.first_line, doc.first_line) || !same(other.prolog, doc.prolog) ||
      !same(other.setup, doc.setup) || !same(other.trailer, doc.trailer))
    fail("portable path", "another document");
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    if (other.pages[i].log_page_number != doc.pages[i].log_page_number ||
        !same(other.pages[i].text, doc.pages[i].text))
      fail("portable path", "another page " + std::to_string(i + 1));
  qs::free_SPS(other);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qs::InputRef input = qs::InputBuffer::from_string(bytes);
  qs::SPS_doc doc;
  const char* error = nullptr;
  int ok = qs::read_SPS(input, doc, &error);
  // Failed reads are compared as well, so both paths must also agree on the pieces cut before the
  // error.
  same_on_the_portable_path(input, doc, ok);
  if (!ok && std::string_view(error) != "end of file inside nested document")
    fail("read_SPS error", error == nullptr ? "(none)" : error);
  // The sign is tested before the cast, which would turn a negative count into a huge one.
  if (doc.page_count < 0 ||
      static_cast<std::size_t>(doc.page_count) != doc.pages.size())
    fail("page_count", std::to_string(doc.page_count));

  // The pieces may leave input bytes out but not add or repeat any, so their sum has only an upper
  // bound.
  std::size_t total = doc.first_line.size() + doc.prolog.size() +
                      doc.setup.size() + doc.trailer.size();
  for (const qs::SPS_page& p : doc.pages) total += p.text.size();
  if (total > size) fail("pieces", "longer than the input");

  auto no_nul = [](const qs::Text& t, const char* piece) {
    if (t.str().find('\0') != std::string_view::npos) fail(piece, "holds a NUL byte");
  };
  no_nul(doc.first_line, "first line");
  no_nul(doc.prolog, "prolog");
  no_nul(doc.setup, "setup");
  no_nul(doc.trailer, "trailer");
  for (const qs::SPS_page& p : doc.pages) no_nul(p.text, "page");

  // An absent first line is accepted; one that is present has to start with "%!".
  if (doc.first_line.present() && doc.first_line.str().substr(0, 2) != "%!")
    fail("first line", std::string(doc.first_line.str()));
  // A line feed may only be the last byte. In "%!PS\n" it is at 4 and the size is 5, so 4 + 1 < 5
  // is false and the line passes.
  std::size_t first_lf = doc.first_line.str().find('\n');
  if (first_lf != std::string_view::npos && first_lf + 1 < doc.first_line.size())
    fail("first line", "more than one line");
  // The masks differ by piece: the setup may hold a line that ends a prolog, and the trailer is
  // checked only for LINE_PAGES lines.
  no_line_of(doc.prolog.str(),
             qs::LINE_END_PROLOG | qs::LINE_PAGE | qs::LINE_TRAILER, "prolog");
  no_line_of(doc.setup.str(), qs::LINE_PAGE | qs::LINE_TRAILER, "setup");
  no_line_of(doc.trailer.str(), qs::LINE_PAGES, "trailer");
  // The last page may be cut short by the error.
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    if (ok || i + 1 < doc.pages.size()) check_page(doc.pages[i].text.str());
  // A document that ends inside a nested one never reaches its trailer, so none may be reported.
  if (!ok && doc.trailer.present()) fail("trailer", "present after an error");

  // The document is released only here, after the last check that looks at its pieces.
  qs::free_SPS(doc);
  return 0;
}
