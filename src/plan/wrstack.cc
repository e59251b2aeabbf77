#include "plan/wrstack.h"

#include <algorithm>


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

// Sheets past the document's last page carry blank pages only and are never
// written; the loops end before them.
std::int64_t write_folder(PlanContext& c, std::int64_t nsheets) {
  std::int64_t end = std::min(nsheets, (std::int64_t{c.document.page_count} + 3) / 4);
  std::int64_t written = 0;
  for (std::int64_t i = 0; i < end; ++i)
    written += write_requested_sheet(c, 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3,
                                     sheet_of_its_own(i));
  return written;
}

std::int64_t write_glued(PlanContext& c, std::int64_t nsheets) {
  std::int64_t end = std::min(nsheets, (std::int64_t{c.document.page_count} + 1) / 2);
  std::int64_t written = 0;
  const std::int64_t n2 = 2 * nsheets;
  for (std::int64_t i = 0; i < end; ++i)
    written += write_requested_sheet(c, 2 * i, n2 + 2 * i, n2 + 2 * i + 1, 2 * i + 1,
                                     sheet_of_its_own(i));
  return written;
}

}  // namespace qs
