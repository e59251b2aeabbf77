// The stacked books: the folder (F), four consecutive pages a sheet, and the
// glued book (G), whose sheets are cut at the fold and the stack of left
// halves laid on the stack of right halves.
#ifndef QS_PLAN_WRSTACK_H
#define QS_PLAN_WRSTACK_H

#include <cstdint>

#include "plan/wr2upsh.h"

namespace qs {

// N sheets of each book; return the sheets written.
std::int64_t write_folder(PlanContext& c, std::int64_t nsheets);
std::int64_t write_glued(PlanContext& c, std::int64_t nsheets);

// T: the blank pages before and after and the document's pages.
std::int64_t total_positions(const PlanContext& c);
// N: the sheets of a stacked book, T / 4 rounded up.
std::int64_t stack_sheets(const PlanContext& c);

}  // namespace qs

#endif
