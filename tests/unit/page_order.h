// The page-order oracle: the rules of each action written out one position
// at a time, without any shortcut. The book is laid out position by
// position first; every sheet of the stack, every signature and every sheet
// of a signature is then visited and tested. The planners must
// agree with it exactly (plan_test.cc), and the end-to-end tests take the
// orders they expect from it through the qs_page_order tool.
#ifndef QS_TESTS_UNIT_PAGE_ORDER_H
#define QS_TESTS_UNIT_PAGE_ORDER_H

#include <algorithm>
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

// The physical index at each of the `positions` positions of a book whose
// first position holds index `first`: the document's pages in order with
// blank positions around them; then, within the first `printed` positions
// (the book up to the last sheet or signature that holds a page), the last
// keep_last pages taken out and put at their end, so that the blank
// positions after the text close up before them.
inline std::vector<std::int64_t> book_of(const RunSettings& s, const SPS_doc& d,
                                         std::int64_t first, std::int64_t positions,
                                         std::int64_t printed) {
  const std::int64_t count = d.page_count;
  std::vector<std::int64_t> book, kept;
  for (std::int64_t x = first; x < first + printed; ++x) {
    if (x >= count - s.book.keep_last && x < count)
      kept.push_back(x);
    else
      book.push_back(x);
  }
  book.insert(book.end(), kept.begin(), kept.end());
  for (std::int64_t x = first + printed; x < first + positions; ++x) book.push_back(x);
  return book;
}

// F: four consecutive pages a sheet. G: the left halves, 0 to 2N - 1, laid on
// the right halves, 2N on.
inline Sheets plain_stack(const RunSettings& s, const SPS_doc& d) {
  const std::int64_t n = (total_of(s, d) + 3) / 4;
  // The last sheet with a page: F's holds its last four positions, G's its
  // right half the last one.
  const std::int64_t c = d.page_count, last_sheet = c > 0 ? (s.progtype == 'F' ? (c - 1) / 4 : (c - 1) / 2) : n - 1;
  const std::int64_t printed = s.progtype == 'F' ? 4 * (last_sheet + 1) : 2 * n + 2 * (last_sheet + 1);
  const std::vector<std::int64_t> at = book_of(s, d, 0, 4 * n, std::min(printed, 4 * n));
  Sheets out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const std::size_t n2 = 2 * static_cast<std::size_t>(n);
    Sheet sh = s.progtype == 'F'
                   ? Sheet{at[4 * i], at[4 * i + 1], at[4 * i + 2], at[4 * i + 3]}
                   : Sheet{at[2 * i], at[n2 + 2 * i], at[n2 + 2 * i + 1], at[2 * i + 1]};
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
  const std::int64_t before = s.empty_pages_before;
  // The book up to the end of the signature that holds the last page.
  std::int64_t printed = 4 * n;
  for (std::int64_t k = 1, start = -before; k <= sigs; ++k) {
    const std::int64_t size =
        4 * ((2 * n * k + sigs) / (2 * sigs) - (2 * n * (k - 1) + sigs) / (2 * sigs));
    if (d.page_count > 0 && start <= d.page_count - 1 && d.page_count - 1 < start + size)
      printed = start + size + before;
    start += size;
  }
  const std::vector<std::int64_t> book_at = book_of(s, d, -before, 4 * n, printed);
  auto at = [&](std::int64_t x) { return book_at[static_cast<std::size_t>(x + before)]; };
  std::int64_t first = -before;
  for (std::int64_t k = 1; k <= sigs; ++k) {
    const std::int64_t size =
        4 * ((2 * n * k + sigs) / (2 * sigs) - (2 * n * (k - 1) + sigs) / (2 * sigs));
    bool passed = list;
    for (std::int64_t i = first; !passed && i < first + size; ++i)
      passed = index_in_requested_range(s.selection, d, at(i));
    if (passed) {
      ++book.signatures;
      const std::int64_t m = first + size / 2;
      for (std::int64_t j = 0; j < size / 4; ++j) {
        Sheet sh{at(m - 1 - 2 * j), at(m + 2 * j), at(m + 1 + 2 * j), at(m - 2 - 2 * j)};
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
// The pages are kept at the end of the document in whole pairs; the pairs
// of blank pages after it are never selected.
inline Pairs plain_copy(const RunSettings& s, const SPS_doc& d) {
  const std::int64_t pairs = (total_of(s, d) + 1) / 2;
  const std::int64_t text = 2 * ((std::int64_t{d.page_count} + 1) / 2);
  std::vector<std::int64_t> at = book_of(s, d, 0, text, text);
  for (std::int64_t x = text; x < 2 * pairs; ++x) at.push_back(x);
  Pairs out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(pairs); ++i)
    if (index_requested(s.selection, d, at[2 * i]) ||
        index_requested(s.selection, d, at[2 * i + 1]))
      out.push_back({at[2 * i], at[2 * i + 1]});
  return out;
}

}  // namespace qs::oracle

#endif
