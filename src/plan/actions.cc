/*
 * Maps an action's letter to its defaults and planner through one constant table, which
 * find_action searches and apply_action_defaults copies from.
 */
#include "plan/actions.h"

#include "plan/wrbound.h"
#include "plan/wrcopy.h"
#include "plan/wrstack.h"

namespace qs {

namespace {

// The wrappers give the C, F and G writers the Planner signature and leave the signature count as
// it was.
std::int64_t plan_copy(PlanContext& c, std::int64_t&) { return write_copy(c); }
std::int64_t plan_folder(PlanContext& c, std::int64_t&) {
  return write_folder(c, stack_sheets(c));
}
std::int64_t plan_glued(PlanContext& c, std::int64_t&) {
  return write_glued(c, stack_sheets(c));
}

constexpr Action kActions[] = {
    // letter, report name, before, after, per signature, own ID, signatures
    {'B', "Quirestitch", 4, 4, 20, true, true, write_bound_book},
    {'C', "Pagerelay", 0, 0, 0, false, false, plan_copy},
    {'F', "Crimpleaf", 0, 0, 0, true, false, plan_folder},
    {'G', "Spinepaste", 0, 0, 0, true, false, plan_glued},
};

}  // namespace

const Action* find_action(char letter) {
  for (const Action& a : kActions)
    if (a.letter == letter) return &a;
  return nullptr;
}

// Overwrites all three settings, so values set earlier are lost; an unknown letter leaves them
// unchanged.
int apply_action_defaults(RunSettings& s) {
  const Action* a = find_action(s.progtype);
  if (a == nullptr) return 0;
  s.empty_pages_before = a->empty_pages_before;
  s.empty_pages_after = a->empty_pages_after;
  s.npages_in_signature = a->npages_in_signature;
  return 1;
}

}  // namespace qs
