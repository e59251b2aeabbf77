// The sheet writer shared by the two-up actions, and the context every
// planner works in.
//
// A sheet is four physical page indices: left and right page of the side
// written to `front`, then left and right of the side written to `back`.
// The left half of the back side lies behind the right half of the front.
#ifndef QS_PLAN_WR2UPSH_H
#define QS_PLAN_WR2UPSH_H

#include <array>
#include <cstdint>

#include "run/settings.h"
#include "sps/document.h"
#include "sps/output.h"

namespace qs {

using Sheet = std::array<std::int64_t, 4>;

// What a planner reads, and where its sheets go. The default writers put
// the pages into the streams; tests record them instead.
class PlanContext {
 public:
  PlanContext(const RunSettings& settings, const SPS_doc& document,
              SPS_out* front, SPS_out* back, const char* no_showpage_code)
      : settings(settings), document(document), front(front), back(back),
        no_showpage_code(no_showpage_code) {}
  virtual ~PlanContext() = default;

  // Both sides of one sheet, two-up.
  virtual void put_sheet(const Sheet& sheet);
  // One page to each stream, copied whole (an index outside is blank).
  virtual void put_pair(std::int64_t to_front, std::int64_t to_back);

  const RunSettings& settings;
  const SPS_doc& document;
  SPS_out* front;
  SPS_out* back;
  const char* no_showpage_code;
};

// Writes the sheet unconditionally; returns 1.
int write_2up_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                    std::int64_t i2, std::int64_t i3);
// Writes the sheet when it carries a requested page; returns 1 or 0.
int write_requested_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                          std::int64_t i2, std::int64_t i3);

}  // namespace qs

#endif
