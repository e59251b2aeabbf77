#include "plan/wrcopy.h"

namespace qs {

// The copy's book is the document in whole pairs: blank pages before and
// after would only add pairs that are never selected. With pages kept at
// the end, the blank page that evens out an odd count goes before them.
std::int64_t write_copy(PlanContext& c) {
  const std::int64_t pairs = (std::int64_t{c.document.page_count} + 1) / 2;
  c.map = book_map(c, 2 * pairs - 1);
  std::int64_t written = 0;
  for (std::int64_t i = 0; i < pairs; ++i) {
    if (!c.position_requested(2 * i) && !c.position_requested(2 * i + 1)) continue;
    c.put_pair(2 * i, 2 * i + 1);
    ++written;
  }
  return written;
}

}  // namespace qs
