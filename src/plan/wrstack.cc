#include "plan/wrstack.h"

#include <algorithm>
#include <vector>

namespace qs {

std::int64_t total_positions(const PlanContext& c) {
  return std::int64_t{c.settings.empty_pages_before} + c.document.page_count +
         c.settings.empty_pages_after;
}

std::int64_t stack_sheets(const PlanContext& c) {
  return (total_positions(c) + 3) / 4;
}

namespace {

// A sheet of a stacked book is folded or cut on its own.
SideInfo sheet_of_its_own(std::int64_t i) {
  SideInfo info;
  info.signature = i;
  return info;
}

}  // namespace

// Sheets that hold no page of the document carry blank pages only and are
// never written; the loops visit only the sheets that hold the text.
std::int64_t write_folder(PlanContext& c, std::int64_t nsheets) {
  // The printed book ends with the last sheet that holds a page.
  const std::int64_t count = c.document.page_count;
  c.map = book_map(c, count > 0 ? 4 * ((count - 1) / 4) + 3 : 4 * nsheets - 1);
  std::vector<Span> sheets;
  for (const Span& t : c.map.text_spans()) sheets.push_back({t.first / 4, t.last / 4});
  std::int64_t written = 0;
  for (const Span& r : joined(sheets))
    for (std::int64_t i = r.first; i <= r.last; ++i)
      written += write_requested_sheet(c, 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3,
                                       sheet_of_its_own(i));
  return written;
}

// Sheet i holds 2i and 2i + 1 of the left halves and 2N + 2i and
// 2N + 2i + 1 of the right halves.
std::int64_t write_glued(PlanContext& c, std::int64_t nsheets) {
  const std::int64_t n2 = 2 * nsheets;
  // The printed book ends with the right half of the last sheet that holds
  // a page.
  const std::int64_t printed =
      std::min(nsheets, (std::int64_t{c.document.page_count} + 1) / 2);
  c.map = book_map(c, printed > 0 ? n2 + 2 * printed - 1 : 2 * n2 - 1);
  std::vector<Span> sheets;
  for (const Span& t : c.map.text_spans()) {
    if (t.first < n2) sheets.push_back({t.first / 2, std::min(t.last, n2 - 1) / 2});
    if (t.last >= n2) sheets.push_back({(std::max(t.first, n2) - n2) / 2, (t.last - n2) / 2});
  }
  std::int64_t written = 0;
  for (const Span& r : joined(sheets))
    for (std::int64_t i = r.first; i <= r.last; ++i)
      written += write_requested_sheet(c, 2 * i, n2 + 2 * i, n2 + 2 * i + 1, 2 * i + 1,
                                       sheet_of_its_own(i));
  return written;
}

}  // namespace qs
