// One pass over the input bytes: where a line needs the reader's attention,
// and which bytes the reader drops.
//
// A line needs attention when it starts with "%" (it may be a DSC comment)
// or with a byte that the reader strips (0x00 to 0x1F but LF and CR). Every
// other line is plain PostScript: the parser takes it as it stands, except
// that a NUL byte is dropped and a CR directly before an LF goes (CR LF is
// read as LF). Those two are the edits of a run of lines.
//
// The same results come from a portable loop, an SSE2 loop (every x86-64)
// and an AVX2 loop chosen at run time; tests may choose the path.
#ifndef QS_SPS_SCAN_H
#define QS_SPS_SCAN_H

#include <cstddef>

namespace qs {

// A byte that the reader strips from the start of a line: 0x00 to 0x1F but
// LF and CR (NUL bytes are dropped wherever they stand, so they are
// skipped there too).
inline bool is_stripped(unsigned char c) {
  return c < 0x20 && c != '\n' && c != '\r';
}

// Whether a line that starts with `c` needs attention.
inline bool starts_attention_line(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == '%' || is_stripped(u);
}

enum class ScanPath { kPortable, kSSE2, kAVX2 };

// The path in use: the best this processor has, unless one was selected.
ScanPath scan_path();
bool scan_path_available(ScanPath path);
// Selects a path for the rest of the run (tests); false when unavailable.
bool select_scan_path(ScanPath path);

struct PlainRun {
  std::size_t stop;   // the first line start at or after `from` that needs
                      // attention, or the size
  std::size_t edits;  // NUL bytes and CRs before an LF in [from, stop)
};

// From `from`, which is a line start, over the plain lines that follow.
PlainRun scan_plain(const char* base, std::size_t size, std::size_t from);

struct LineScan {
  std::size_t end;    // after the LF that ends the line, or the size
  std::size_t edits;  // NUL bytes and CRs before an LF in [from, end)
};

// The line (or rest of a line) from `from`.
LineScan scan_line(const char* base, std::size_t size, std::size_t from);

// The first edit in [from, to): a NUL byte, or a CR whose next byte (before
// `to`) is an LF; `to` when there is none.
std::size_t next_edit(const char* base, std::size_t from, std::size_t to);

// Room that filter_copy may write past the end of what it copies.
constexpr std::size_t kFilterSlack = 64;

// Copies `n` bytes without their edits (NUL bytes, and each CR whose next
// byte among them is an LF) to `to`, which has room for n + kFilterSlack
// bytes; returns the bytes copied.
std::size_t filter_copy(const char* from, std::size_t n, char* to);

}  // namespace qs

#endif
