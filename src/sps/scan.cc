/*
 * Finds line ends and edits in raw input bytes, and copies ranges without their edits; an edit is
 * a NUL byte or a CR directly before an LF. Each of the four operations exists as a byte loop and,
 * on x86, also as an SSE2 and an AVX2 version that work in blocks and leave the rest to the byte
 * loop. The public functions at the end call through a table chosen from what the CPU supports,
 * which select_scan_path can replace. The versions have to agree in their results, since the
 * choice of table must not change what a caller reads.
 */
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

// Whether byte i starts a line that needs attention.
inline bool needs_attention(const unsigned char* b, std::size_t i) {
  // Byte 0 counts as a line start, so base has to point at the start of a line; for a later byte
  // the one before it decides.
  return (i == 0 || b[i - 1] == '\n') && starts_attention_line(static_cast<char>(b[i]));
}

// Whether byte i (before `end`) is an edit.
inline bool is_edit(const unsigned char* b, std::size_t i, std::size_t end) {
  // Nothing at or past `end` is looked at. For "a\r" with end 2 the CR stays as text even if an LF
  // follows at 2, so a range cut between a CR and its LF keeps the CR.
  return b[i] == 0 || (b[i] == '\r' && i + 1 < end && b[i + 1] == '\n');
}

// ---------------------------------------------------------------------------
// Portable

PlainRun scan_plain_portable(const char* base, std::size_t size,
                             std::size_t i, std::size_t edits) {
  // i and edits may carry on from a vector loop that has counted everything before i.
  // needs_attention reads b[i - 1] itself, so the handover needs no line state.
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
  // Without an LF the last line ends where the input does.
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
  // Returns only the bytes added here; a caller that has copied a part already adds its own count.
  for (; i < n; ++i)
    if (!is_edit(b, i, n)) *o++ = from[i];
  return static_cast<std::size_t>(o - start);
}

std::size_t filter_copy_portable(const char* from, std::size_t n, char* to) {
  return filter_tail(from, 0, n, to);
}

#ifdef QS_SCAN_X86

// ---------------------------------------------------------------------------
// SSE2. But for scan_plain, 16 bytes a step, with one more unaligned load
// for the byte after every position.

// The top bits of the bytes of four 16-byte quarters, the first lowest.
inline std::uint64_t mask(__m128i a, __m128i b, __m128i c, __m128i d) {
  auto m = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  };
  // Bit j stands for byte j of the 64: byte 20 is byte 4 of the second quarter, and its bit moves
  // up by 16.
  return m(a) | m(b) << 16 | m(c) << 32 | m(d) << 48;
}

// 64 bytes a step, in four loads: a byte's neighbours come from the line
// feed bitmask shifted by one, with the bits of the blocks either side. A
// block with no '%' and no control byte but LF (most of them) has neither
// a line needing attention nor an edit, and only its last byte carries on.
PlainRun scan_plain_sse2(const char* base, std::size_t size, std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                pct = _mm_set1_epi8('%'), c1f = _mm_set1_epi8(0x1f),
                zero = _mm_setzero_si128();
  // Whether the byte before block i is an LF (or block i starts the input).
  std::uint64_t carry = i == 0 || b[i - 1] == '\n';
  // A block of 64 needs a 65th byte, because a CR at byte 63 is an edit only when b[i + 64] is an
  // LF.
  while (i + 65 <= size) {
    // The minimum of a byte and 0x1f equals the byte exactly when the byte is at most 0x1f; this
    // serves as the unsigned comparison that SSE2 lacks. LFs are taken out of x, since an LF alone
    // is neither an edit nor a reason to look closer.
    __m128i c[4], l[4], x[4], p[4];
    for (int q = 0; q < 4; ++q) {
      c[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16 * q));
      l[q] = _mm_cmpeq_epi8(c[q], lf);
      // Control bytes but LF, and '%'.
      x[q] = _mm_andnot_si128(l[q], _mm_cmpeq_epi8(_mm_min_epu8(c[q], c1f), c[q]));
      p[q] = _mm_cmpeq_epi8(c[q], pct);
    }
    __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(x[0], p[0]), _mm_or_si128(x[1], p[1])),
                               _mm_or_si128(_mm_or_si128(x[2], p[2]), _mm_or_si128(x[3], p[3])));
    if (_mm_movemask_epi8(any) == 0) {
      carry = b[i + 63] == '\n';
      i += 64;
      continue;
    }
    std::uint64_t lfm = mask(l[0], l[1], l[2], l[3]), xm = mask(x[0], x[1], x[2], x[3]),
                  att = mask(p[0], p[1], p[2], p[3]), em = 0;
    // Both kinds of edit begin with a control byte, so the CR and NUL masks are needed only here.
    if (xm != 0) {
      std::uint64_t crm = mask(_mm_cmpeq_epi8(c[0], cr), _mm_cmpeq_epi8(c[1], cr),
                               _mm_cmpeq_epi8(c[2], cr), _mm_cmpeq_epi8(c[3], cr));
      std::uint64_t nulm = mask(_mm_cmpeq_epi8(c[0], zero), _mm_cmpeq_epi8(c[1], zero),
                                _mm_cmpeq_epi8(c[2], zero), _mm_cmpeq_epi8(c[3], zero));
      // A CR drops out, a NUL stays in. The choice must match starts_attention_line, by which the
      // portable loop judges the tail; otherwise the stop would depend on where the blocks end.
      att |= xm & ~crm;
      // Bit j tells whether byte j + 1 is an LF. The shift brings a 0 into bit 63, so that bit is
      // set from the first byte after the block.
      std::uint64_t lf_next =
          lfm >> 1 | static_cast<std::uint64_t>(b[i + 64] == '\n') << 63;
      em = nulm | (crm & lf_next);
    }
    // Keeps the candidates that stand right after an LF. With an LF at byte 9 and '%' at bytes 10
    // and 20, lfm << 1 has bit 10, so only the first '%' is left and the run stops at i + 10.
    std::uint64_t sm = att & (lfm << 1 | carry);
    if (sm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctzll(sm));
      // Edits from the stop onward belong to the next line. For k = 10 the mask is 0x3ff, bits 0
      // to 9; for k = 0 it is empty. k is at most 63, so the shift is defined.
      edits += static_cast<std::size_t>(
          __builtin_popcountll(em & ((std::uint64_t{1} << k) - 1)));
      return {i + k, edits};
    }
    edits += static_cast<std::size_t>(__builtin_popcountll(em));
    // An LF as the block's last byte makes byte 0 of the next block a line start.
    carry = lfm >> 63;
    i += 64;
  }
  return scan_plain_portable(base, size, i, edits);
}

LineScan scan_line_sse2(const char* base, std::size_t size, std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                zero = _mm_setzero_si128();
  // The second load starts a byte later and ends with b[i + 16], so 17 bytes must be there.
  while (i + 17 <= size) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
    __m128i ed = _mm_or_si128(
        _mm_cmpeq_epi8(cur, zero),
        _mm_and_si128(_mm_cmpeq_epi8(cur, cr), _mm_cmpeq_epi8(next, lf)));
    unsigned lm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cur, lf)));
    unsigned em = static_cast<unsigned>(_mm_movemask_epi8(ed));
    // The first LF ends the line, and bits above it belong to later lines. For "ab\r\n" at the
    // start of a block, lm has bit 3 and em bit 2; the mask is 7, so one edit is counted and the
    // line ends at i + 4.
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
  // Bounded by `to`, not by the end of the input: a CR at to - 1 is left to the portable loop,
  // which does not take it for an edit.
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
  // The two ranges must not overlap. A store writes a whole block even when fewer bytes are kept,
  // and would spoil source bytes that are still to be loaded.
  char* o = to;
  std::size_t i = 0;
  // An edit at byte 15 makes pos 16, and the load from there ends with b[i + 31]; hence 32 bytes
  // for a step of 16.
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
      // pos is the first byte not yet copied. With edits at bytes 3 and 7, the first store keeps
      // bytes 0 to 2, the second bytes 4 to 6, and the last one bytes 8 to 15: o moves by 3, 3 and
      // 8, 14 in all. Each store overwrites the surplus of the one before.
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
  // A CR at i - 1 was already compared with b[i] by the second load, so no pair is missed where
  // the tail takes over.
  return static_cast<std::size_t>(o - to) + filter_tail(from, i, n, o);
}

// ---------------------------------------------------------------------------
// AVX2: scan_plain as with SSE2, the others 32 bytes a step. filter_copy
// looks ahead with a second load.

// The top bits of the bytes of two 32-byte halves, low half first.
__attribute__((target("avx2"))) inline std::uint64_t mask(__m256i lo, __m256i hi) {
  // The mask comes back as a signed int. Without the step through uint32_t, a set bit 31 would
  // spread over the whole upper half.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi)))
             << 32;
}

// 64 bytes a step, in two loads: a byte's neighbours come from the line
// feed bitmask shifted by one, with the bits of the blocks either side. A
// block with no '%' and no control byte but LF (most of them) has neither
// a line needing attention nor an edit, and only its last byte carries on.
__attribute__((target("avx2,popcnt"))) PlainRun scan_plain_avx2(const char* base,
                                                                std::size_t size,
                                                                std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                pct = _mm256_set1_epi8('%'), c1f = _mm256_set1_epi8(0x1f),
                zero = _mm256_setzero_si256();
  // Whether the byte before block i is an LF (or block i starts the input).
  std::uint64_t carry = i == 0 || b[i - 1] == '\n';
  while (i + 65 <= size) {
    __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32));
    __m256i lf0 = _mm256_cmpeq_epi8(c0, lf), lf1 = _mm256_cmpeq_epi8(c1, lf);
    // Control bytes but LF, and '%'.
    __m256i x0 = _mm256_andnot_si256(lf0, _mm256_cmpeq_epi8(_mm256_min_epu8(c0, c1f), c0));
    __m256i x1 = _mm256_andnot_si256(lf1, _mm256_cmpeq_epi8(_mm256_min_epu8(c1, c1f), c1));
    __m256i p0 = _mm256_cmpeq_epi8(c0, pct), p1 = _mm256_cmpeq_epi8(c1, pct);
    __m256i any = _mm256_or_si256(_mm256_or_si256(x0, p0), _mm256_or_si256(x1, p1));
    // testz gives 1 when no bit is set, which settles the block without building any mask.
    if (_mm256_testz_si256(any, any)) {
      carry = b[i + 63] == '\n';
      i += 64;
      continue;
    }
    std::uint64_t lfm = mask(lf0, lf1), xm = mask(x0, x1), att = mask(p0, p1), em = 0;
    if (xm != 0) {
      std::uint64_t crm = mask(_mm256_cmpeq_epi8(c0, cr), _mm256_cmpeq_epi8(c1, cr));
      std::uint64_t nulm = mask(_mm256_cmpeq_epi8(c0, zero), _mm256_cmpeq_epi8(c1, zero));
      att |= xm & ~crm;
      std::uint64_t lf_next =
          lfm >> 1 | static_cast<std::uint64_t>(b[i + 64] == '\n') << 63;
      em = nulm | (crm & lf_next);
    }
    // The carry stands in for the byte before the block. If it is 1 and byte 0 is '%', sm has bit
    // 0, k is 0, and the run stops at i with none of this block's edits counted.
    std::uint64_t sm = att & (lfm << 1 | carry);
    if (sm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctzll(sm));
      edits += static_cast<std::size_t>(
          __builtin_popcountll(em & ((std::uint64_t{1} << k) - 1)));
      return {i + k, edits};
    }
    edits += static_cast<std::size_t>(__builtin_popcountll(em));
    carry = lfm >> 63;
    i += 64;
  }
  return scan_plain_portable(base, size, i, edits);
}

// The edits among the 32 bytes `cur` at b, whose LFs are `lfm`: for a CR
// the next byte's LF is in the mask, or for the last one at b[32].
__attribute__((target("avx2"))) inline std::uint32_t edits_of(const unsigned char* b,
                                                              __m256i cur,
                                                              std::uint32_t lfm) {
  // The caller must have 33 readable bytes at b, as b[32] decides whether a CR at byte 31 is an
  // edit. The loops that call this check i + 33 for it.
  auto crm = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(cur, _mm256_set1_epi8('\r'))));
  auto nulm = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(cur, _mm256_setzero_si256())));
  std::uint32_t lf_next = lfm >> 1 | static_cast<std::uint32_t>(b[32] == '\n') << 31;
  return nulm | (crm & lf_next);
}

// 32 bytes a step in one load; edits are counted only in a block with a CR
// or a NUL byte.
__attribute__((target("avx2,popcnt"))) LineScan scan_line_avx2(const char* base,
                                                               std::size_t size,
                                                               std::size_t i) {
  std::size_t edits = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                zero = _mm256_setzero_si256();
  while (i + 33 <= size) {
    __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    auto lm = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cur, lf)));
    __m256i e = _mm256_or_si256(_mm256_cmpeq_epi8(cur, cr), _mm256_cmpeq_epi8(cur, zero));
    // e also catches a CR with no LF after it; edits_of then leaves that CR out of the count.
    std::uint32_t em = _mm256_testz_si256(e, e) ? 0 : edits_of(b + i, cur, lm);
    if (lm != 0) {
      unsigned k = static_cast<unsigned>(__builtin_ctz(lm));
      // With the LF at byte 31 the mask is 0x7fffffff, which still covers a CR at byte 30.
      std::uint32_t before = em & ((std::uint32_t{1} << k) - 1);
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
    __m256i e = _mm256_or_si256(_mm256_cmpeq_epi8(cur, cr), _mm256_cmpeq_epi8(cur, zero));
    if (!_mm256_testz_si256(e, e)) {
      auto lm = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cur, lf)));
      std::uint32_t em = edits_of(b + i, cur, lm);
      // A block whose CRs all stand alone gives 0, and the search goes on. The test has to come
      // first, because __builtin_ctz is undefined for 0.
      if (em != 0) return i + static_cast<unsigned>(__builtin_ctz(em));
    }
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
  // An edit at byte 31 makes pos 32, and the load from there ends with b[i + 63], so a step of 32
  // needs 64 bytes.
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
      // A single edit at byte 31 keeps 31 bytes from the first store, and the store after the loop
      // adds 32 - 32 = 0.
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

// One full set of operations. The scans take size before the start, while next_edit takes start
// before end; the types are the same, so the compiler does not notice swapped arguments.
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
      // A table is handed out only when the CPU can run it; an instruction it lacks would raise
      // SIGILL.
      return __builtin_cpu_supports("sse2") ? &kSSE2 : nullptr;
    case ScanPath::kAVX2:
      // POPCNT is a CPU feature of its own, and the two AVX2 scans are compiled to use it.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")
                 ? &kAVX2
                 : nullptr;
#else
    // Without the x86 code the other paths have no table.
    default:
      return nullptr;
#endif
  }
  return nullptr;
}

const Impl* best_impl() {
  // Widest blocks first; where both give null, the portable table is left.
  for (ScanPath p : {ScanPath::kAVX2, ScanPath::kSSE2})
    if (const Impl* i = impl_of(p)) return i;
  return &kPortable;
}

// Chosen before the first use; selections come before any thread starts.
std::atomic<const Impl*>& current() {
  // A static inside a function is set up on the first call, so a scan made during another static's
  // initialization finds it ready.
  static std::atomic<const Impl*> impl{best_impl()};
  return impl;
}

// Relaxed order is enough: the tables are constants, so no other data has to become visible
// together with the pointer.
inline const Impl& use() { return *current().load(std::memory_order_relaxed); }

}  // namespace

ScanPath scan_path() { return use().path; }

bool scan_path_available(ScanPath path) { return impl_of(path) != nullptr; }

bool select_scan_path(ScanPath path) {
  const Impl* i = impl_of(path);
  // A refused path leaves the present choice as it was.
  if (i == nullptr) return false;
  current().store(i, std::memory_order_relaxed);
  return true;
}

// A run is empty, with its stop at `from`, when the byte there starts a line that needs attention.
PlainRun scan_plain(const char* base, std::size_t size, std::size_t from) {
  return use().scan_plain(base, size, from);
}

LineScan scan_line(const char* base, std::size_t size, std::size_t from) {
  return use().scan_line(base, size, from);
}

std::size_t next_edit(const char* base, std::size_t from, std::size_t to) {
  return use().next_edit(base, from, to);
}

// `to` needs room for all n bytes, even if far fewer are kept, since the block stores reach past
// the count returned.
std::size_t filter_copy(const char* from, std::size_t n, char* to) {
  return use().filter_copy(from, n, to);
}

}  // namespace qs
