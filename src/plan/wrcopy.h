// The copy action (C): pages one to a side, in pairs, the first of each pair
// to `front` and the second to `back`.
#ifndef QS_PLAN_WRCOPY_H
#define QS_PLAN_WRCOPY_H

#include <cstdint>

#include "plan/wr2upsh.h"

namespace qs {

// Writes every selected pair; returns the pairs written.
std::int64_t write_copy(PlanContext& c);

}  // namespace qs

#endif
