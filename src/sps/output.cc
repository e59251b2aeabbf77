#include "sps/output.h"

#include <cinttypes>
#include <string>

#include "sps/line_reader.h"

namespace qs {

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;
constexpr const char kWriteError[] =
    ">>>> write error while writing PostScript <<<<\n";

void count_write_error(SPS_out& out) {
  std::fputs(kWriteError, stderr);
  ++out.write_errors;
}

void write_bytes(SPS_out& out, std::string_view bytes) {
  if (bytes.empty()) return;
  if (out.file == nullptr ||
      std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size())
    count_write_error(out);
  out.at_line_start = bytes.back() == '\n';
}

}  // namespace

void open_SPS(std::FILE* file, SPS_out& out) {
  out.file = file;
  out.write_errors = 0;
  out.pages_written = 0;
  out.at_line_start = true;
  out.buffer.reset(new char[kOutputBuffer]);
  std::setvbuf(file, out.buffer.get(), _IOFBF, kOutputBuffer);
}

SPS_out::~SPS_out() { close_SPS(*this); }

void close_SPS(SPS_out& out) {
  if (out.file == nullptr) return;
  // A full disk often shows only here, when the buffer goes out.
  bool failed = std::fflush(out.file) != 0;
  if (std::fclose(out.file) != 0) failed = true;
  if (failed) count_write_error(out);
  out.file = nullptr;
  out.buffer.reset();
}

void put_PStext(SPS_out& out, std::string_view bytes) { write_bytes(out, bytes); }

void put_PStext(SPS_out& out, const Text& text) {
  if (text.present()) write_bytes(out, text.str());
}

void put_own_line(SPS_out& out, std::string_view bytes) {
  if (!out.at_line_start) write_bytes(out, "\n");
  write_bytes(out, bytes);
}

void put_prolog(SPS_out& out, const SPS_doc& doc, const char* own_id) {
  put_PStext(out, doc.first_line);
  if (own_id != nullptr) put_own_line(out, own_id);
  put_PStext(out, doc.prolog);
  put_own_line(out, std::string(marker_text(LINE_END_PROLOG)) + "\n");
  put_PStext(out, doc.setup);
}

void put_page_header(SPS_out& out, std::int64_t log_page_number) {
  ++out.pages_written;
  char line[96];
  std::snprintf(line, sizeof line, "%s: %" PRId64 " %" PRId64 "\n",
                marker_text(LINE_PAGE), log_page_number, out.pages_written);
  put_own_line(out, line);
}

void put_page(SPS_out& out, const SPS_page& page) {
  put_page_header(out, page.log_page_number);
  put_PStext(out, page.text);
}

void put_blank_page(SPS_out& out) {
  put_page_header(out, 0);
  put_PStext(out, "showpage\n");
}

void put_trailer(SPS_out& out, const SPS_doc& doc) {
  put_own_line(out, std::string(marker_text(LINE_TRAILER)) + "\n");
  put_PStext(out, doc.trailer);
  char line[64];
  std::snprintf(line, sizeof line, "%s: %" PRId64 "\n", marker_text(LINE_PAGES),
                out.pages_written);
  put_own_line(out, line);
}

}  // namespace qs

