#include "sps/output.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sps/line_reader.h"

namespace qs {

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;
// Input texts at least this long are written from where they stand.
constexpr std::size_t kWrittenInPlace = 4096;
// Written out when this much is gathered, or this many pieces. Writes much
// larger than this make the kernel's dirty-page throttling uneven.
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kMaxPieces = 1024;
constexpr const char kWriteError[] =
    ">>>> write error while writing PostScript <<<<\n";

void count_write_error(SPS_out& out) {
  std::fputs(kWriteError, stderr);
  ++out.write_errors;
}

// Writes every pending piece; a failed write counts one error and drops
// what was pending.
void flush_pending(SPS_out& out) {
  std::size_t first = 0;
  const std::size_t n = out.pending.size();
  while (first < n) {
    std::size_t count = n - first < kMaxPieces ? n - first : kMaxPieces;
    ssize_t w = writev(fileno(out.file), &out.pending[first],
                       static_cast<int>(count));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      count_write_error(out);
      break;
    }
    auto done = static_cast<std::size_t>(w);
    while (first < n && done >= out.pending[first].iov_len)
      done -= out.pending[first++].iov_len;
    if (done > 0) {
      iovec& part = out.pending[first];
      part.iov_base = static_cast<char*>(part.iov_base) + done;
      part.iov_len -= done;
    }
  }
  out.pending.clear();
  out.pending_bytes = 0;
  out.buffer_used = 0;
}

// The streams between open_SPS and close_SPS. An error ends the program
// through exit, which leaves them in place: their pending pieces go out.
SPS_out* open_streams = nullptr;

void flush_open_streams() {
  for (SPS_out* s = open_streams; s != nullptr; s = s->next_open)
    if (!s->pending.empty()) flush_pending(*s);
}

void link_open(SPS_out& out) {
  static const bool registered = std::atexit(flush_open_streams) == 0;
  (void)registered;
  out.next_open = open_streams;
  open_streams = &out;
}

void unlink_open(SPS_out& out) {
  for (SPS_out** s = &open_streams; *s != nullptr; s = &(*s)->next_open)
    if (*s == &out) {
      *s = out.next_open;
      break;
    }
  out.next_open = nullptr;
}

void add_piece(SPS_out& out, const char* data, std::size_t size) {
  if (!out.pending.empty()) {
    iovec& last = out.pending.back();
    if (static_cast<char*>(last.iov_base) + last.iov_len == data) {
      last.iov_len += size;
      out.pending_bytes += size;
      return;
    }
  }
  out.pending.push_back({const_cast<char*>(data), size});
  out.pending_bytes += size;
}

// `lasting`: the bytes stay where they are until the stream is flushed.
void write_bytes(SPS_out& out, std::string_view bytes, bool lasting) {
  if (bytes.empty()) return;
  out.at_line_start = bytes.back() == '\n';
  if (out.file == nullptr) {
    count_write_error(out);
    return;
  }
  if (lasting && bytes.size() >= kWrittenInPlace) {
    // In writes of at most kFlushBytes: larger ones are throttled harder.
    while (bytes.size() > kFlushBytes) {
      add_piece(out, bytes.data(), kFlushBytes);
      flush_pending(out);
      bytes.remove_prefix(kFlushBytes);
    }
    add_piece(out, bytes.data(), bytes.size());
  } else {
    if (out.buffer_used + bytes.size() > kOutputBuffer) flush_pending(out);
    if (bytes.size() > kOutputBuffer) {
      // A long transient piece: written at once, from where it stands.
      add_piece(out, bytes.data(), bytes.size());
      flush_pending(out);
      return;
    }
    char* to = out.buffer.get() + out.buffer_used;
    std::memcpy(to, bytes.data(), bytes.size());
    out.buffer_used += bytes.size();
    add_piece(out, to, bytes.size());
  }
  if (out.pending.size() >= kMaxPieces || out.pending_bytes >= kFlushBytes)
    flush_pending(out);
}

}  // namespace

void open_SPS(std::FILE* file, SPS_out& out) {
  unlink_open(out);
  out.file = file;
  out.write_errors = 0;
  out.pages_written = 0;
  out.at_line_start = true;
  out.buffer.reset(new char[kOutputBuffer]);
  out.buffer_used = 0;
  out.pending.clear();
  out.pending.reserve(kMaxPieces);
  out.pending_bytes = 0;
  link_open(out);
}

SPS_out::~SPS_out() { close_SPS(*this); }

void close_SPS(SPS_out& out) {
  if (out.file == nullptr) return;
  unlink_open(out);
  // A full disk may show only here, when the last pieces go out.
  const int errors = out.write_errors;
  flush_pending(out);
  bool failed = std::fclose(out.file) != 0;
  if (failed && out.write_errors == errors) count_write_error(out);
  out.file = nullptr;
  out.buffer.reset();
}

void put_PStext(SPS_out& out, std::string_view bytes) {
  write_bytes(out, bytes, false);
}

void put_PStext(SPS_out& out, const Text& text) {
  if (text.present()) write_bytes(out, text.str(), true);
}

void put_own_line(SPS_out& out, std::string_view bytes) {
  if (!out.at_line_start) write_bytes(out, "\n", false);
  write_bytes(out, bytes, false);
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

