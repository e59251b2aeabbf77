#include "plan/wrcopy.h"

#include <algorithm>

#include "plan/wrstack.h"

namespace qs {

std::int64_t write_copy(PlanContext& c) {
  // Pairs past the document are never selected.
  const std::int64_t pairs = std::min<std::int64_t>(
      (total_positions(c) + 1) / 2, (std::int64_t{c.document.page_count} + 1) / 2);
  std::int64_t written = 0;
  for (std::int64_t i = 0; i < pairs; ++i) {
    if (!index_requested(c.settings.selection, c.document, 2 * i) &&
        !index_requested(c.settings.selection, c.document, 2 * i + 1))
      continue;
    c.put_pair(2 * i, 2 * i + 1);
    ++written;
  }
  return written;
}

}  // namespace qs
