#include "plan/wrcopy.h"

#include <algorithm>

#include "plan/wrstack.h"
#include "run/pagesel.h"

namespace qs {

std::int64_t write_copy(PlanContext& c) {
  const PageSelection& sel = c.settings.selection;
  const bool list = singleton_list_requested(sel);
  // Pairs past the document are never selected.
  const std::int64_t pairs = std::min<std::int64_t>(
      (total_positions(c) + 1) / 2, (std::int64_t{c.document.page_count} + 1) / 2);
  std::int64_t written = 0;
  for (std::int64_t i = 0; i < pairs; ++i) {
    bool selected = false;
    for (std::int64_t index : {2 * i, 2 * i + 1})
      if (list ? index_in_singleton_list(sel, c.document, index)
               : index_in_requested_range(sel, c.document, index)) {
        selected = true;
        break;
      }
    if (!selected) continue;
    c.put_pair(2 * i, 2 * i + 1);
    ++written;
  }
  return written;
}

}  // namespace qs
