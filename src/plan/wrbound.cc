#include "plan/wrbound.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/pagesel.h"
#include "plan/wrstack.h"

namespace qs {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

// Sheet k of a signature whose centre fold is at m.
Sheet signature_sheet(std::int64_t m, std::int64_t k) {
  return {m - 1 - 2 * k, m + 2 * k, m + 1 + 2 * k, m - 2 - 2 * k};
}

// The sheets of the book shared out into signatures, from position start.
struct Shares {
  std::int64_t start, nsheets, nsigs;
  // The first position of signature k + 1.
  std::int64_t first_of(std::int64_t k) const {
    return start + 4 * signature_boundary(nsheets, nsigs, k);
  }
};

// The signatures, counted from 1, that hold a position of the span.
Span signatures_holding(const Shares& sh, const Span& t) {
  std::int64_t lo = 1, hi = sh.nsigs;
  while (lo < hi) {  // the first whose end lies at t.first or beyond
    std::int64_t mid = lo + (hi - lo) / 2;
    if (sh.first_of(mid) >= t.first + 1) hi = mid; else lo = mid + 1;
  }
  const std::int64_t first = lo;
  lo = 1, hi = sh.nsigs;
  while (lo < hi) {  // the last that starts at or before t.last
    std::int64_t mid = lo + (hi - lo + 1) / 2;
    if (sh.first_of(mid - 1) <= t.last) lo = mid; else hi = mid - 1;
  }
  return {first, lo};
}

}  // namespace

// T is below 2^33 (three 31-bit counts). With at least 4 pages a signature
// N and S stay below 2^31 and 2*N*k fits in 64 bits, but a signature of 1 to
// 3 pages makes S as large as T: the product is formed in 128 bits.
std::int64_t signature_boundary(std::int64_t nsheets, std::int64_t nsigs,
                                std::int64_t k) {
  __extension__ typedef __int128 wide;
  return static_cast<std::int64_t>((2 * wide{nsheets} * k + nsigs) /
                                    (2 * wide{nsigs}));
}

std::int64_t largest_signature(const RunSettings& s, std::int64_t page_count) {
  const std::int64_t total = std::int64_t{s.empty_pages_before} + page_count +
                             s.empty_pages_after;
  const std::int64_t nsheets = (total + 3) / 4;
  const std::int64_t per = s.npages_in_signature;
  const std::int64_t nsigs = per != 0 ? (per + total - 1) / per : 1;
  if (nsigs <= 0) return nsheets;
  std::int64_t largest = 0;
  // Signatures differ by one sheet at most: the first two tell.
  for (std::int64_t k = 1; k <= std::min<std::int64_t>(nsigs, 2); ++k)
    largest = std::max(largest, signature_boundary(nsheets, nsigs, k) -
                                    signature_boundary(nsheets, nsigs, k - 1));
  return largest;
}

void check_creep(const RunSettings& s, std::int64_t page_count) {
  if (!(s.book.creep > 0)) return;
  const double move = static_cast<double>(largest_signature(s, page_count) - 1) *
                      s.book.creep;
  const double limit = s.measurements.height / 8;  // a half is half the height wide
  if (move <= limit) return;
  auto length = [&](double inches) {
    char text[64];
    if (s.book.millimetres)
      std::snprintf(text, sizeof text, "%g mm", inches / kInchesPerMillimetre);
    else
      std::snprintf(text, sizeof text, "%g in", inches);
    return std::string(text);
  };
  // The value as the user wrote it, unit and all.
  std::string given = s.book.creep_given;
  if (given.empty()) {  // set other than by the option
    given = length(s.book.creep);
    given.erase(given.find(' '));
  }
  fatal_with(kCreepTooLarge, {given, length(move), length(limit)});
}

int any_index_in_requested_range(const PlanContext& c, std::int64_t first,
                                 std::int64_t last) {
  // Only the positions of the text can be requested.
  for (const Span& t : c.map.text_spans())
    for (std::int64_t p = std::max(first, t.first); p <= std::min(last, t.last); ++p)
      if (index_in_requested_range(c.settings.selection, c.document, c.map.index(p)))
        return 1;
  return 0;
}

std::int64_t write_signature(PlanContext& c, std::int64_t first,
                             std::int64_t size, std::int64_t signature) {
  if (size % 4 != 0) fatal(kSignatureSize);
  const std::int64_t m = first + size / 2;
  const std::int64_t nsheets = size / 4;
  // Sheet k lies k sheets outside the innermost.
  auto info = [&](std::int64_t k) {
    SideInfo i;
    i.signature = signature;
    i.sheet = nsheets - 1 - k;
    i.sheets_in_signature = nsheets;
    return i;
  };
  const PageSelection& sel = c.settings.selection;
  if (!singleton_list_requested(sel)) {
    for (std::int64_t k = 0; k < nsheets; ++k) {
      Sheet s = signature_sheet(m, k);
      write_2up_sheet(c, s[0], s[1], s[2], s[3], info(k));
    }
    return nsheets;
  }
  // With a page list only sheets that carry a page of the document can be
  // written: those whose left pair (m - 1 - 2k, m - 2 - 2k) or right pair
  // (m + 2k, m + 1 + 2k) reaches into the positions of the text.
  std::vector<Span> spans;
  for (const Span& t : c.map.text_spans()) {
    spans.push_back({ceil_div(m - 2 - t.last, 2), floor_div(m - 1 - t.first, 2)});
    spans.push_back({ceil_div(t.first - m - 1, 2), floor_div(t.last - m, 2)});
  }
  for (Span& s : spans) {
    s.first = std::max<std::int64_t>(s.first, 0);
    s.last = std::min<std::int64_t>(s.last, nsheets - 1);
  }
  std::int64_t written = 0;
  for (const Span& s : joined(spans)) {
    for (std::int64_t k = s.first; k <= s.last; ++k) {
      Sheet sh = signature_sheet(m, k);
      for (std::int64_t i : sh) {
        if (index_in_singleton_list(sel, c.document, c.map.index(i))) {
          written += write_2up_sheet(c, sh[0], sh[1], sh[2], sh[3], info(k));
          break;
        }
      }
    }
  }
  return written;
}

std::int64_t write_bound_book(PlanContext& c, std::int64_t& signatures) {
  const RunSettings& r = c.settings;
  const std::int64_t total = total_positions(c);
  const std::int64_t nsheets = (total + 3) / 4;
  const std::int64_t per = r.npages_in_signature;
  const std::int64_t nsigs = per != 0 ? (per + total - 1) / per : 1;
  const Shares shares{-std::int64_t{r.empty_pages_before}, nsheets, nsigs};
  // The printed book ends with the last signature that holds a page: the
  // pages kept at the end go to its end, and the signatures of blank pages
  // after it stay unprinted.
  const std::int64_t count = c.document.page_count;
  const std::int64_t last_held =
      count > 0 && nsigs > 0 ? signatures_holding(shares, {count - 1, count - 1}).last : nsigs;
  c.map = book_map(c, shares.first_of(last_held) - 1);
  const bool list = singleton_list_requested(r.selection);
  if (list) signatures += nsigs;  // every signature passes a page list
  // Only the signatures that hold pages of the document are visited; the
  // others are blank and pass only with a page list, writing no sheet. No
  // page at all: no signature is visited.
  std::vector<Span> held;
  for (const Span& t : c.map.text_spans()) held.push_back(signatures_holding(shares, t));
  std::int64_t written = 0;
  for (const Span& ks : joined(held)) {
    for (std::int64_t k = ks.first; k <= ks.last; ++k) {
      const std::int64_t first = shares.first_of(k - 1);
      const std::int64_t size = shares.first_of(k) - first;
      if (list || any_index_in_requested_range(c, first, first + size - 1)) {
        written += write_signature(c, first, size, k - 1);
        if (!list) ++signatures;
      }
    }
  }
  return written;
}

}  // namespace qs
