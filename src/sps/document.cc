/*
 * Splits a PostScript document into first line, prolog, setup, pages and trailer, and answers
 * lookups of a page by its index. read_SPS empties the document, then runs a Parser, which makes a
 * single forward pass over the lines. The parser gathers lines in one text builder and takes the
 * text out at each section boundary, so the sections must be read in file order. An error is kept
 * as a message, and read_SPS reports it by returning 0.
 */
#include "sps/document.h"

#include <limits>
#include <new>
#include <string>

#include "base/fatal.h"
#include "sps/line_reader.h"

namespace qs {

namespace {


// The reader holds one current line, and each step looks at its kind and then either appends it to
// chars_ or discards it. A section ends when a loop meets a kind it stops at, and that line is
// left for the next section to handle.
class Parser {
 public:
  Parser(std::string_view input, SPS_doc& doc)
      : reader_(input, true), input_size_(input.size()), doc_(doc) {}

  void run() {
    reader_.get_next_line();
    // First line.
    if (reader_.first_byte() == '%' &&
        reader_.line().bytes.substr(0, 2) == "%!") {
      reader_.append_line(chars_);
      reader_.get_next_line();
    }
    // Without a leading "%!" nothing was gathered, so the first line stays empty and that line
    // goes into the prolog.
    doc_.first_line = collected_chars();
    // Prolog.
    while (!reader_.line_is(LINE_EOF | LINE_TRAILER | LINE_PAGE |
                            LINE_END_PROLOG))
      add_line_to_chars();
    bool had_end_prolog = reader_.line_is(LINE_END_PROLOG);
    // The end-of-prolog line goes into neither section. When a document has none, the prolog runs
    // up to the first page or the trailer and the setup is empty.
    if (had_end_prolog) reader_.discard_line();
    doc_.prolog = collected_chars();
    // Setup.
    while (!reader_.line_is(LINE_EOF | LINE_TRAILER | LINE_PAGE))
      add_line_to_chars();
    doc_.setup = collected_chars();
    // Pages.
    while (error_ == nullptr && reader_.line_is(LINE_PAGE)) page_until();
    doc_.page_count = static_cast<std::int32_t>(doc_.pages.size());
    if (error_ != nullptr) return;
    // Trailer: the "%%Trailer" line starts it but adds nothing.
    if (reader_.line_is(LINE_TRAILER)) {
      reader_.clear_line();
      chars_.start();
      reader_.get_next_line();
    }
    while (!reader_.line_is(LINE_EOF)) {
      // LINE_PAGES lines are dropped from the trailer only; in the prolog and the setup they are
      // kept like other lines.
      if (reader_.line_is(LINE_PAGES))
        reader_.discard_line();
      else
        add_line_to_chars();
    }
    doc_.trailer = collected_chars();
  }

  const char* error() const { return error_; }
  void set_error(const char* e) {
    // The first error wins, so a later one cannot hide the cause.
    if (error_ == nullptr) error_ = e;
  }

 private:
  // No loop stops at a LINE_ORDINARY line, so the plain lines after the
  // current one go in with it at once.
  void add_line_to_chars() {
    reader_.append_line(chars_);
    reader_.append_plain_run(chars_);
    reader_.get_next_line();
  }
  Text collected_chars() { return chars_.take(); }

  void add_collected_chars_to_pages() {
    std::vector<SPS_page>& pages = doc_.pages;
    // The page count is stored in 32 bits. Going past that limit is reported as running out of
    // memory, since read_SPS catches this exception.
    if (pages.size() >=
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::bad_alloc();
    if (pages.size() == pages.capacity()) reserve_pages();
    pages.emplace_back();
    pages.back().log_page_number = chars_log_page_number_;
    pages.back().text = collected_chars();
    chars_log_page_number_ = 0;
  }

  // Room for the pages still to come, estimated from the bytes each page
  // took so far; reserved room that is never used is never touched.
  void reserve_pages() {
    std::vector<SPS_page>& pages = doc_.pages;
    const std::size_t n = pages.size();
    std::size_t want = 64;
    if (n >= 64) {
      const std::size_t read = reader_.position() > 0 ? reader_.position() : 1;
      const double estimate =
          static_cast<double>(n) * static_cast<double>(input_size_) /
          static_cast<double>(read);
      // A page takes at least the 7 bytes of "%%Page" and its LF.
      const double most = static_cast<double>(input_size_) / 7 + 64;
      // Growth by half is the floor, which keeps the number of reallocations low even when the
      // estimate is poor. With 64 pages found in the first tenth of the input, the estimate is
      // 640, room becomes 784, and that replaces the floor of 96.
      want = n + n / 2;
      double room = estimate * 1.125 + 64;
      if (room > most) room = most;
      if (room > static_cast<double>(want)) want = static_cast<std::size_t>(room);
    }
    pages.reserve(want);
  }

  void page_until() {
    // The number must be read before the line is discarded. It waits in chars_log_page_number_
    // until the page's text is complete.
    chars_log_page_number_ = page_label_number(reader_.line().bytes);
    reader_.discard_line();
    while (error_ == nullptr &&
           !reader_.line_is(LINE_EOF | LINE_TRAILER | LINE_PAGE))
      page_elem_until();
    add_collected_chars_to_pages();
  }

  void page_elem_until() {
    if (reader_.line_is(LINE_BEGIN_DOCUMENT))
      add_subdoc_to_chars();
    else
      add_line_to_chars();
  }

  // Nested documents to any depth, counted rather than recursed.
  void add_subdoc_to_chars() {
    // Only the nesting markers and the end of input matter here, so a page or trailer line inside
    // a nested document does not end the outer page. The caller stands on a begin line, so depth
    // is 1 after the first step and cannot drop below zero; begin, begin, end, end runs 1, 2, 1,
    // 0.
    std::size_t depth = 0;
    do {
      if (reader_.line_is(LINE_EOF)) {
        set_error(kEofInNested);
        return;
      }
      if (reader_.line_is(LINE_BEGIN_DOCUMENT))
        ++depth;
      else if (reader_.line_is(LINE_END_DOCUMENT))
        --depth;
      add_line_to_chars();
    } while (depth > 0);
  }

  LineReader reader_;
  const std::size_t input_size_;
  SPS_doc& doc_;
  TextBuilder chars_;
  std::int32_t chars_log_page_number_ = 0;
  const char* error_ = nullptr;
};

// Has static storage, so page_text_of can return a reference to it.
const Text kEmptyText = Text::view_of("");

}  // namespace

// Reads the first number after "%%Page:", so "%%Page: 12 3" gives 12. Leading blanks and double
// quotes are skipped, and a label that is not a number, such as "iii", gives 1.
std::int32_t page_label_number(std::string_view line) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_blank = [](char c) {
    return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == '"';
  };
  const char* const end = line.data() + line.size();
  // After "%%Page" and the byte after it.
  const char* p = line.size() > 7 ? line.data() + 7 : end;
  while (p < end && is_blank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end || !is_digit(*p)) return 1;
  // Accumulate towards the sign and clamp to 32 bits.
  std::int64_t value = 0;
  // Digits stop counting once the value has passed 2147483648, which keeps it far from 64-bit
  // overflow however long the number is. The limit itself is the magnitude of the smallest 32-bit
  // integer, so -2147483648 is still exact.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  for (; p < end && is_digit(*p); ++p)
    if (value <= kLimit) value = value * 10 + (*p - '0');
  if (negative) return value >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                       : static_cast<std::int32_t>(-value);
  return value > std::numeric_limits<std::int32_t>::max()
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(value);
}

int read_SPS(const InputRef& input, SPS_doc& doc, const char** error) {
  free_SPS(doc);
  doc.sources.push_back(input);
  // Declared outside the try block so that the handler can record its error in it.
  Parser parser(input->bytes(), doc);
  try {
    parser.run();
  } catch (const std::bad_alloc&) {
    parser.set_error(kOutOfMemory);
  }
  // Counted again because an exception can leave run() before it sets the count. After a failure
  // the document may hold the pages read so far.
  doc.page_count = static_cast<std::int32_t>(doc.pages.size());
  if (parser.error() != nullptr) {
    *error = parser.error();
    // *error is written only on this path; on success the caller's pointer is left as it was.
    return 0;
  }
  return 1;
}

void free_SPS(SPS_doc& doc) {
  doc.first_line.reset();
  doc.prolog.reset();
  doc.setup.reset();
  // Assigning a new vector gives the storage back, where clear() would keep the capacity.
  doc.pages = std::vector<SPS_page>();
  doc.page_count = 0;
  doc.trailer.reset();
  doc.sources = std::vector<InputRef>();
}

// An index outside the document is allowed and stands for an empty page, so callers can pass the
// positions of blank pages unchecked.
const Text& page_text_of(const SPS_doc& doc, std::int64_t index) {
  if (index >= 0 && index < doc.page_count)
    return doc.pages[static_cast<std::size_t>(index)].text;
  return kEmptyText;
}

std::int32_t logical_page_number(const SPS_doc& doc, std::int64_t index) {
  if (index >= 0 && index < doc.page_count)
    return doc.pages[static_cast<std::size_t>(index)].log_page_number;
  return NO_PAGE;
}

}  // namespace qs
