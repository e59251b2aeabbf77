// The page-order oracle: the rules of each action written out one position
// at a time, without any shortcut. Every sheet of the stack, every signature
// and every sheet of a signature is visited and tested. The planners must
// agree with it exactly (plan_test.cc), and the end-to-end tests take the
// orders they expect from it through the qs_page_order tool.
#ifndef QS_TESTS_UNIT_PAGE_ORDER_H
#define QS_TESTS_UNIT_PAGE_ORDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/pagesel.h"
#include "base/settings.h"
#include "plan/wr2upsh.h"
#include "sps/document.h"

namespace qs::oracle {

using Sheets = std::vector<Sheet>;
using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct Book {
  std::int64_t sheets_written;
  std::int64_t signatures;
  Sheets sheets;
};

// Pages labelled 1 to count unless labels are given.
inline SPS_doc doc_of(std::int32_t count, std::vector<std::int32_t> labels = {}) {
  SPS_doc d;
  for (std::int32_t i = 0; i < count; ++i) {
    SPS_page p;
    p.log_page_number = labels.empty() ? i + 1 : labels[static_cast<std::size_t>(i)];
    p.text = Text::owning("(page " + std::to_string(i + 1) + ") show showpage\n");
    d.pages.push_back(std::move(p));
  }
  d.page_count = count;
  return d;
}

inline std::int64_t total_of(const RunSettings& s, const SPS_doc& d) {
  return std::int64_t{s.empty_pages_before} + d.page_count + s.empty_pages_after;
}

// F: four consecutive pages a sheet. G: the left halves, 0 to 2N - 1, laid on
// the right halves, 2N on.
inline Sheets plain_stack(const RunSettings& s, const SPS_doc& d) {
  const std::int64_t n = (total_of(s, d) + 3) / 4;
  Sheets out;
  for (std::int64_t i = 0; i < n; ++i) {
    Sheet sh = s.progtype == 'F' ? Sheet{4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3}
                                 : Sheet{2 * i, 2 * n + 2 * i, 2 * n + 2 * i + 1, 2 * i + 1};
    for (std::int64_t x : sh)
      if (index_requested(s.selection, d, x)) {
        out.push_back(sh);
        break;
      }
  }
  return out;
}

// B: N sheets shared out into S signatures (N*k/S rounded, halves up), from
// index -before; a signature's sheets inside one another, innermost first.
inline Book plain_bound_book(const RunSettings& s, const SPS_doc& d) {
  const std::int64_t t = total_of(s, d);
  const std::int64_t n = (t + 3) / 4;
  const std::int64_t p = s.npages_in_signature;
  const std::int64_t sigs = p != 0 ? (p + t - 1) / p : 1;
  const bool list = singleton_list_requested(s.selection);
  Book book{0, 0, {}};
  std::int64_t first = -std::int64_t{s.empty_pages_before};
  for (std::int64_t k = 1; k <= sigs; ++k) {
    const std::int64_t size =
        4 * ((2 * n * k + sigs) / (2 * sigs) - (2 * n * (k - 1) + sigs) / (2 * sigs));
    bool passed = list;
    for (std::int64_t i = first; !passed && i < first + size; ++i)
      passed = index_in_requested_range(s.selection, d, i);
    if (passed) {
      ++book.signatures;
      const std::int64_t m = first + size / 2;
      for (std::int64_t j = 0; j < size / 4; ++j) {
        Sheet sh{m - 1 - 2 * j, m + 2 * j, m + 1 + 2 * j, m - 2 - 2 * j};
        bool write = !list;
        for (std::int64_t x : sh) write = write || index_in_singleton_list(s.selection, d, x);
        if (write) book.sheets.push_back(sh);
      }
    }
    first += size;
  }
  book.sheets_written = static_cast<std::int64_t>(book.sheets.size());
  return book;
}

// C: pages in pairs from index 0, the first to front, the second to back.
inline Pairs plain_copy(const RunSettings& s, const SPS_doc& d) {
  Pairs out;
  for (std::int64_t i = 0; i < (total_of(s, d) + 1) / 2; ++i)
    if (index_requested(s.selection, d, 2 * i) || index_requested(s.selection, d, 2 * i + 1))
      out.push_back({2 * i, 2 * i + 1});
  return out;
}

}  // namespace qs::oracle

#endif
