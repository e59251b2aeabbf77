// The in-memory form of a Structured PostScript document and its parser.
//
// A document is cut into its first line, prolog, setup, pages and trailer;
// each piece is raw PostScript made of whole input lines. The document owns
// every text and its page array; texts that are views keep the input bytes
// alive through `sources`. Page texts move between documents, never copied.
#ifndef QS_SPS_DOCUMENT_H
#define QS_SPS_DOCUMENT_H

#include <cstdint>
#include <vector>

#include "sps/input_buffer.h"
#include "sps/text.h"

namespace qs {

// The logical page number of a physical page index outside the document.
constexpr std::int32_t NO_PAGE = 0x40000000;

// The text comes first, so that in the page vector its pointer stays on an
// 8-byte boundary (where leak checkers look for pointers).
struct SPS_page {
  Text text;  // absent when the page had no line
  std::int32_t log_page_number = 0;
};
static_assert(sizeof(void*) > 8 || sizeof(SPS_page) == 16,
              "a page record is 16 bytes");

struct SPS_doc {
  alignas(8) Text first_line;
  alignas(8) Text prolog;
  alignas(8) Text setup;
  std::vector<SPS_page> pages;  // empty stands for absent
  std::int32_t page_count = 0;
  alignas(8) Text trailer;  // present exactly when the input had a "%%Trailer" line
  std::vector<InputRef> sources;  // the inputs that views point into
};

// Reads the whole input into `doc`, overwriting it. Returns 1 on success; on
// failure stores a constant message in `error` and returns 0, leaving in
// `doc` the pieces taken before the error.
int read_SPS(const InputRef& input, SPS_doc& doc, const char** error);

// Releases every piece; safe on an empty or already released record.
void free_SPS(SPS_doc& doc);

// The text of a physical page index; a constant empty text outside the
// document. The result may be absent (a page without lines).
const Text& page_text_of(const SPS_doc& doc, std::int64_t index);

// The logical page number of a physical page index; NO_PAGE outside.
std::int32_t logical_page_number(const SPS_doc& doc, std::int64_t index);

// The logical page number in the label of a "%%Page" line.
std::int32_t page_label_number(std::string_view page_line);

}  // namespace qs

#endif
