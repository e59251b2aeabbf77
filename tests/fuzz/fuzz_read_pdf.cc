// The PDF reader on any bytes, and one two-up side and one copied page of
// what it read: the run either ends with one of its messages or goes on
// with pages numbered 1 to n; the library never escapes it.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "exit_stub.h"
#include "pdf/pdf_doc.h"
#include "pdf/pdf_sheets.h"
#include "sps/document.h"
#include "sps/input_buffer.h"

namespace {

using qs_fuzz::fail;

bool write_to(qs::PDF_sheets& sheets, qs::Stream stream, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = sheets.write(stream, f);
  return std::fclose(f) == 0 && written;
}

bool ends_with_message(const std::string& m) {
  for (const char* head : {"Error: cannot read PDF file `fuzz.pdf': ",
                           "Error: PDF file `fuzz.pdf' is damaged: ",
                           "Error: PDF file `fuzz.pdf' is encrypted\n",
                           "Error: out of memory\n"})
    if (m.rfind(head, 0) == 0) return !m.empty() && m.back() == '\n';
  return false;
}

// Where the program would end, its documents stay as they are: exit() does
// not destroy them, and the library cannot always take apart a document
// that a copy from a damaged file left half made. Never freed, so reachable.
auto* const g_docs_at_exit = new std::vector<std::unique_ptr<qs::PDF_doc>>;
auto* const g_sheets_at_exit = new std::vector<std::unique_ptr<qs::PDF_sheets>>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  qs_fuzz::CapturedStderr captured;
  auto doc = std::make_unique<qs::PDF_doc>();
  std::unique_ptr<qs::PDF_sheets> sheets;
  try {
    doc->read("fuzz.pdf", qs::InputBuffer::from_string(bytes));
    const std::int64_t n = doc->page_count();
    for (std::int64_t i = 0; i < n; ++i)
      if (doc->logical_page_number(i) != i + 1) fail("page number", std::to_string(i));
    if (doc->logical_page_number(n) != qs::NO_PAGE) fail("page number", "past the end");
    if (n == 0) return 0;
    qs::RunSettings settings;
    settings.measurements.width = 8.5;
    settings.measurements.height = 11;
    settings.measurements.gutter = 0.2;
    settings.right_page_upside_down = 1;
    sheets = std::make_unique<qs::PDF_sheets>(*doc, settings, 'B');
    sheets->put_side(qs::Stream::kFront, 0, n > 1 ? 1 : -1);
    sheets->put_copied_page(qs::Stream::kBack, n - 1);
    // A file of this process's own: the writer empties what it is given.
    static const std::string out = "/tmp/qs-fuzz-pdf-" + std::to_string(getpid()) + ".pdf";
    if (!write_to(*sheets, qs::Stream::kFront, out) || !write_to(*sheets, qs::Stream::kBack, out))
      fail("write", "a file in /tmp could not be written");
  } catch (const qs_fuzz::ProgramExit& e) {
    if (!ends_with_message(e.message)) fail("message", e.message);
    g_sheets_at_exit->push_back(std::move(sheets));
    g_docs_at_exit->push_back(std::move(doc));
  }
  return 0;
}
