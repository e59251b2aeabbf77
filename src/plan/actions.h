// The actions: one row each, read by the defaults, the dispatch, the head of
// every output, the closing report and the choice between the stacked
// books. Adding an action is one row in actions.cc and its planner.
#ifndef QS_PLAN_ACTIONS_H
#define QS_PLAN_ACTIONS_H

#include <cstdint>

#include "base/settings.h"
#include "plan/wr2upsh.h"

namespace qs {

// Walks the sheets of an action through the context's writer; returns the
// sheets written (pairs, for the copy) and adds the signatures it passed.
using Planner = std::int64_t (*)(PlanContext& c, std::int64_t& signatures);

struct Action {
  char letter;                      // -B, or the first letter of the name
  const char* report_name;          // the program's name in the report
  std::int32_t empty_pages_before;  // defaults, before the flags
  std::int32_t empty_pages_after;
  std::int32_t npages_in_signature;
  bool writes_own_ID;      // the identification line in each head
  bool counts_signatures;  // the report names the signatures
  Planner plan;
};

// The row of an action letter; null when no action has that letter.
const Action* find_action(char letter);

// Step one of the defaults: the row's blank pages and signature size.
// Returns 0 when progtype is no action's letter.
int apply_action_defaults(RunSettings& s);

}  // namespace qs

#endif
