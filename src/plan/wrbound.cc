#include "plan/wrbound.h"

#include <algorithm>
#include <cstdio>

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

int any_index_in_requested_range(const PlanContext& c, std::int64_t first,
                                 std::int64_t last) {
  // Indices outside the document are never requested.
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, std::int64_t{c.document.page_count} - 1);
  for (std::int64_t i = first; i <= last; ++i)
    if (index_in_requested_range(c.settings.selection, c.document, i)) return 1;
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
  // written: those whose left pair or right pair reaches into it.
  const std::int64_t count = c.document.page_count;
  std::int64_t spans[2][2] = {
      {ceil_div(m - 1 - count, 2), floor_div(m - 1, 2)},
      {ceil_div(-m - 1, 2), floor_div(count - 1 - m, 2)},
  };
  for (auto& s : spans) {
    s[0] = std::max<std::int64_t>(s[0], 0);
    s[1] = std::min<std::int64_t>(s[1], nsheets - 1);
  }
  if (spans[1][0] < spans[0][0]) std::swap(spans[0], spans[1]);
  std::int64_t written = 0;
  std::int64_t next = 0;  // sheets below this are done
  for (auto& s : spans) {
    for (std::int64_t k = std::max(s[0], next); k <= s[1]; ++k) {
      Sheet sh = signature_sheet(m, k);
      for (std::int64_t i : sh) {
        if (index_in_singleton_list(sel, c.document, i)) {
          written += write_2up_sheet(c, sh[0], sh[1], sh[2], sh[3], info(k));
          break;
        }
      }
    }
    next = std::max(next, s[1] + 1);
  }
  return written;
}

std::int64_t write_bound_book(PlanContext& c, std::int64_t& signatures) {
  const RunSettings& r = c.settings;
  const std::int64_t total = total_positions(c);
  const std::int64_t nsheets = (total + 3) / 4;
  const std::int64_t per = r.npages_in_signature;
  const std::int64_t nsigs = per != 0 ? (per + total - 1) / per : 1;
  const std::int64_t before = r.empty_pages_before;
  const std::int64_t count = c.document.page_count;
  const bool list = singleton_list_requested(r.selection);
  if (nsigs == 0 || count == 0) {  // no page at all: nothing to write
    if (list) signatures += nsigs;
    return 0;
  }
  auto first_of = [&](std::int64_t k) {  // first index of signature k + 1
    return -before + 4 * signature_boundary(nsheets, nsigs, k);
  };
  // Only the signatures from k_lo to k_hi hold pages of the document; the
  // others are blank and pass only with a page list, writing no sheet.
  std::int64_t lo = 1, hi = nsigs;
  while (lo < hi) {  // smallest k whose end lies at index 0 or beyond
    std::int64_t mid = lo + (hi - lo) / 2;
    if (first_of(mid) >= 1) hi = mid; else lo = mid + 1;
  }
  const std::int64_t k_lo = lo;
  lo = 1, hi = nsigs;
  while (lo < hi) {  // largest k that starts at or before the last page
    std::int64_t mid = lo + (hi - lo + 1) / 2;
    if (first_of(mid - 1) <= count - 1) lo = mid; else hi = mid - 1;
  }
  const std::int64_t k_hi = lo;
  if (list) signatures += nsigs - (k_hi - k_lo + 1);
  std::int64_t written = 0;
  for (std::int64_t k = k_lo; k <= k_hi; ++k) {
    const std::int64_t first = first_of(k - 1);
    const std::int64_t size = first_of(k) - first;
    if (list || any_index_in_requested_range(c, first, first + size - 1)) {
      written += write_signature(c, first, size, k - 1);
      ++signatures;
    }
  }
  return written;
}

}  // namespace qs
