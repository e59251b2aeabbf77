#include "sps/scan.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#define QS_SCAN_X86 1
#include <immintrin.h>
#endif

namespace qs {

namespace {

// A byte that the reader strips from the start of a line.
inline bool is_stripped(unsigned char c) {
  return c < 0x20 && c != '\n' && c != '\r';
}

// Whether byte i starts a line that needs attention.
inline bool needs_attention(const unsigned char* b, std::size_t i) {
  return (i == 0 || b[i - 1] == '\n') && (b[i] == '%' || is_stripped(b[i]));
}

// Whether byte i (before `end`) is an edit.
inline bool is_edit(const unsigned char* b, std::size_t i, std::size_t end) {
  return b[i] == 0 || (b[i] == '\r' && i + 1 < end && b[i + 1] == '\n');
}

// ---------------------------------------------------------------------------
// Portable

PlainRun scan_plain_portable(const char* base, std::size_t size,
                             std::size_t i, std::size_t edits) {
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  for (; i < size; ++i) {
    if (needs_attention(b, i)) break;
    if (is_edit(b, i, size)) ++edits;
  }
  return {i, edits};
}

PlainRun scan_plain_portable(const char* base, std::size_t size,
                             std::size_t from) {
  return scan_plain_portable(base, size, from, 0);
}

LineScan scan_line_portable(const char* base, std::size_t size,
                            std::size_t i, std::size_t edits) {
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  for (; i < size; ++i) {
    if (b[i] == '\n') return {i + 1, edits};
    if (is_edit(b, i, size)) ++edits;
  }
  return {size, edits};
}

LineScan scan_line_portable(const char* base, std::size_t size,
                            std::size_t from) {
  return scan_line_portable(base, size, from, 0);
}

std::size_t next_edit_portable(const char* base, std::size_t from,
                               std::size_t to) {
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  for (std::size_t i = from; i < to; ++i)
    if (is_edit(b, i, to)) return i;
  return to;
}

std::size_t filter_tail(const char* from, std::size_t i, std::size_t n,
                        char* o) {
  const auto* b = reinterpret_cast<const unsigned char*>(from);
  char* start = o;
  for (; i < n; ++i)
    if (!is_edit(b, i, n)) *o++ = from[i];
  return static_cast<std::size_t>(o - start);
}

std::size_t filter_copy_portable(const char* from, std::size_t n, char* to) {
  return filter_tail(from, 0, n, to);
}

#ifdef QS_SCAN_X86

// ---------------------------------------------------------------------------
// SSE2: 16 bytes a step. Each step looks at the byte before and the byte
// after every position through two more unaligned loads.

PlainRun scan_plain_sse2(const char* base, std::size_t size, std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  if (i == 0 && size > 0) {
    if (needs_attention(b, 0)) return {0, 0};
    if (is_edit(b, 0, size)) ++edits;
    i = 1;
  }
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                pct = _mm_set1_epi8('%'), c1f = _mm_set1_epi8(0x1f),
                zero = _mm_setzero_si128();
  while (i + 17 <= size) {
    __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 1));
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(cur, c1f), cur);
    __m128i ctl = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpeq_epi8(cur, lf), _mm_cmpeq_epi8(cur, cr)), low);
    __m128i st = _mm_and_si128(_mm_cmpeq_epi8(prev, lf),
                               _mm_or_si128(ctl, _mm_cmpeq_epi8(cur, pct)));
    __m128i ed = _mm_or_si128(
        _mm_cmpeq_epi8(cur, zero),
        _mm_and_si128(_mm_cmpeq_epi8(cur, cr), _mm_cmpeq_epi8(next, lf)));
    unsigned sm = static_cast<unsigned>(_mm_movemask_epi8(st));
    unsigned em = static_cast<unsigned>(_mm_movemask_epi8(ed));
    if (sm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctz(sm));
      edits += static_cast<std::size_t>(__builtin_popcount(em & ((1u << k) - 1)));
      return {i + k, edits};
    }
    edits += static_cast<std::size_t>(__builtin_popcount(em));
    i += 16;
  }
  return scan_plain_portable(base, size, i, edits);
}

LineScan scan_line_sse2(const char* base, std::size_t size, std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                zero = _mm_setzero_si128();
  while (i + 17 <= size) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
    __m128i ed = _mm_or_si128(
        _mm_cmpeq_epi8(cur, zero),
        _mm_and_si128(_mm_cmpeq_epi8(cur, cr), _mm_cmpeq_epi8(next, lf)));
    unsigned lm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cur, lf)));
    unsigned em = static_cast<unsigned>(_mm_movemask_epi8(ed));
    if (lm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctz(lm));
      edits += static_cast<std::size_t>(__builtin_popcount(em & ((1u << k) - 1)));
      return {i + k + 1, edits};
    }
    edits += static_cast<std::size_t>(__builtin_popcount(em));
    i += 16;
  }
  return scan_line_portable(base, size, i, edits);
}

std::size_t next_edit_sse2(const char* base, std::size_t from, std::size_t to) {
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                zero = _mm_setzero_si128();
  std::size_t i = from;
  while (i + 17 <= to) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
    __m128i ed = _mm_or_si128(
        _mm_cmpeq_epi8(cur, zero),
        _mm_and_si128(_mm_cmpeq_epi8(cur, cr), _mm_cmpeq_epi8(next, lf)));
    unsigned em = static_cast<unsigned>(_mm_movemask_epi8(ed));
    if (em != 0) return i + static_cast<unsigned>(__builtin_ctz(em));
    i += 16;
  }
  return next_edit_portable(base, i, to);
}

// Blocks without an edit are stored whole; in a block with edits, the bytes
// between them go out in overlapping stores of a whole block each.
std::size_t filter_copy_sse2(const char* from, std::size_t n, char* to) {
  const auto* b = reinterpret_cast<const unsigned char*>(from);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                zero = _mm_setzero_si128();
  char* o = to;
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
    __m128i ed = _mm_or_si128(
        _mm_cmpeq_epi8(cur, zero),
        _mm_and_si128(_mm_cmpeq_epi8(cur, cr), _mm_cmpeq_epi8(next, lf)));
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(ed));
    if (m == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), cur);
      o += 16;
    } else {
      unsigned pos = 0;
      while (m != 0) {
        unsigned k = static_cast<unsigned>(__builtin_ctz(m));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + pos)));
        o += k - pos;
        pos = k + 1;
        m &= m - 1;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + pos)));
      o += 16 - pos;
    }
    i += 16;
  }
  return static_cast<std::size_t>(o - to) + filter_tail(from, i, n, o);
}

// ---------------------------------------------------------------------------
// AVX2: the same, 32 bytes a step.

__attribute__((target("avx2"))) PlainRun scan_plain_avx2(const char* base,
                                                         std::size_t size,
                                                         std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  if (i == 0 && size > 0) {
    if (needs_attention(b, 0)) return {0, 0};
    if (is_edit(b, 0, size)) ++edits;
    i = 1;
  }
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                pct = _mm256_set1_epi8('%'), c1f = _mm256_set1_epi8(0x1f),
                zero = _mm256_setzero_si256();
  while (i + 33 <= size) {
    __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i - 1));
    __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 1));
    __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(cur, c1f), cur);
    __m256i ctl = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(cur, lf), _mm256_cmpeq_epi8(cur, cr)),
        low);
    __m256i st = _mm256_and_si256(
        _mm256_cmpeq_epi8(prev, lf),
        _mm256_or_si256(ctl, _mm256_cmpeq_epi8(cur, pct)));
    __m256i ed = _mm256_or_si256(
        _mm256_cmpeq_epi8(cur, zero),
        _mm256_and_si256(_mm256_cmpeq_epi8(cur, cr), _mm256_cmpeq_epi8(next, lf)));
    auto sm = static_cast<std::uint32_t>(_mm256_movemask_epi8(st));
    auto em = static_cast<std::uint32_t>(_mm256_movemask_epi8(ed));
    if (sm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctz(sm));
      std::uint32_t before = k == 0 ? 0 : em & (0xffffffffu >> (32 - k));
      edits += static_cast<std::size_t>(__builtin_popcount(before));
      return {i + k, edits};
    }
    edits += static_cast<std::size_t>(__builtin_popcount(em));
    i += 32;
  }
  return scan_plain_portable(base, size, i, edits);
}

__attribute__((target("avx2"))) LineScan scan_line_avx2(const char* base,
                                                        std::size_t size,
                                                        std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                zero = _mm256_setzero_si256();
  while (i + 33 <= size) {
    __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 1));
    __m256i ed = _mm256_or_si256(
        _mm256_cmpeq_epi8(cur, zero),
        _mm256_and_si256(_mm256_cmpeq_epi8(cur, cr), _mm256_cmpeq_epi8(next, lf)));
    auto lm = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cur, lf)));
    auto em = static_cast<std::uint32_t>(_mm256_movemask_epi8(ed));
    if (lm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctz(lm));
      std::uint32_t before = k == 0 ? 0 : em & (0xffffffffu >> (32 - k));
      edits += static_cast<std::size_t>(__builtin_popcount(before));
      return {i + k + 1, edits};
    }
    edits += static_cast<std::size_t>(__builtin_popcount(em));
    i += 32;
  }
  return scan_line_portable(base, size, i, edits);
}

__attribute__((target("avx2"))) std::size_t next_edit_avx2(const char* base,
                                                           std::size_t from,
                                                           std::size_t to) {
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                zero = _mm256_setzero_si256();
  std::size_t i = from;
  while (i + 33 <= to) {
    __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 1));
    __m256i ed = _mm256_or_si256(
        _mm256_cmpeq_epi8(cur, zero),
        _mm256_and_si256(_mm256_cmpeq_epi8(cur, cr), _mm256_cmpeq_epi8(next, lf)));
    auto em = static_cast<std::uint32_t>(_mm256_movemask_epi8(ed));
    if (em != 0) return i + static_cast<unsigned>(__builtin_ctz(em));
    i += 32;
  }
  return next_edit_portable(base, i, to);
}

__attribute__((target("avx2"))) std::size_t filter_copy_avx2(const char* from,
                                                             std::size_t n,
                                                             char* to) {
  const auto* b = reinterpret_cast<const unsigned char*>(from);
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                zero = _mm256_setzero_si256();
  char* o = to;
  std::size_t i = 0;
  while (i + 64 <= n) {
    __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 1));
    __m256i ed = _mm256_or_si256(
        _mm256_cmpeq_epi8(cur, zero),
        _mm256_and_si256(_mm256_cmpeq_epi8(cur, cr), _mm256_cmpeq_epi8(next, lf)));
    auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(ed));
    if (m == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), cur);
      o += 32;
    } else {
      unsigned pos = 0;
      while (m != 0) {
        unsigned k = static_cast<unsigned>(__builtin_ctz(m));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(o),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + pos)));
        o += k - pos;
        pos = k + 1;
        m &= m - 1;
      }
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(o),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + pos)));
      o += 32 - pos;
    }
    i += 32;
  }
  return static_cast<std::size_t>(o - to) + filter_tail(from, i, n, o);
}

#endif  // QS_SCAN_X86

struct Impl {
  PlainRun (*scan_plain)(const char*, std::size_t, std::size_t);
  LineScan (*scan_line)(const char*, std::size_t, std::size_t);
  std::size_t (*next_edit)(const char*, std::size_t, std::size_t);
  std::size_t (*filter_copy)(const char*, std::size_t, char*);
  ScanPath path;
};

constexpr Impl kPortable = {scan_plain_portable, scan_line_portable, next_edit_portable,
                            filter_copy_portable, ScanPath::kPortable};
#ifdef QS_SCAN_X86
constexpr Impl kSSE2 = {scan_plain_sse2, scan_line_sse2, next_edit_sse2, filter_copy_sse2,
                        ScanPath::kSSE2};
constexpr Impl kAVX2 = {scan_plain_avx2, scan_line_avx2, next_edit_avx2, filter_copy_avx2,
                        ScanPath::kAVX2};
#endif

const Impl* impl_of(ScanPath path) {
  switch (path) {
    case ScanPath::kPortable:
      return &kPortable;
#ifdef QS_SCAN_X86
    case ScanPath::kSSE2:
      return __builtin_cpu_supports("sse2") ? &kSSE2 : nullptr;
    case ScanPath::kAVX2:
      return __builtin_cpu_supports("avx2") ? &kAVX2 : nullptr;
#else
    default:
      return nullptr;
#endif
  }
  return nullptr;
}

const Impl* best_impl() {
  for (ScanPath p : {ScanPath::kAVX2, ScanPath::kSSE2})
    if (const Impl* i = impl_of(p)) return i;
  return &kPortable;
}

// Chosen before the first use; selections come before any thread starts.
std::atomic<const Impl*>& current() {
  static std::atomic<const Impl*> impl{best_impl()};
  return impl;
}

inline const Impl& use() { return *current().load(std::memory_order_relaxed); }

}  // namespace

ScanPath scan_path() { return use().path; }

bool scan_path_available(ScanPath path) { return impl_of(path) != nullptr; }

bool select_scan_path(ScanPath path) {
  const Impl* i = impl_of(path);
  if (i == nullptr) return false;
  current().store(i, std::memory_order_relaxed);
  return true;
}

PlainRun scan_plain(const char* base, std::size_t size, std::size_t from) {
  return use().scan_plain(base, size, from);
}

LineScan scan_line(const char* base, std::size_t size, std::size_t from) {
  return use().scan_line(base, size, from);
}

std::size_t next_edit(const char* base, std::size_t from, std::size_t to) {
  return use().next_edit(base, from, to);
}

std::size_t filter_copy(const char* from, std::size_t n, char* to) {
  return use().filter_copy(from, n, to);
}

}  // namespace qs
