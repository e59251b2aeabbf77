// The context every planner works in, the sheet writer shared by the two-up
// actions, and which physical page indices the page selection requests.
//
// A sheet is four physical page indices: left and right page of the side
// written to `front`, then left and right of the side written to `back`.
// The left half of the back side lies behind the right half of the front.
#ifndef QS_PLAN_WR2UPSH_H
#define QS_PLAN_WR2UPSH_H

#include <array>
#include <cstdint>

#include "base/settings.h"
#include "plan/sheet_writer.h"
#include "sps/document.h"

namespace qs {

using Sheet = std::array<std::int64_t, 4>;

// What a planner reads, and the writer its sheets go to.
struct PlanContext {
  // Both sides of one sheet: front first, then back. The front side faces
  // the inside of the folded sheet.
  void put_sheet(const Sheet& s, SideInfo info) {
    info.inside = true;
    writer.put_side(Stream::kFront, s[0], s[1], info);
    info.inside = false;
    writer.put_side(Stream::kBack, s[2], s[3], info);
  }
  // One page to each stream, copied whole.
  void put_pair(std::int64_t to_front, std::int64_t to_back) {
    writer.put_copied_page(Stream::kFront, to_front);
    writer.put_copied_page(Stream::kBack, to_back);
  }

  const RunSettings& settings;
  const SPS_doc& document;
  SheetWriter& writer;
};

// Whether the selection requests the page at a physical index: with a page
// list, whether its number is listed, else whether it lies in the range.
// An index outside the document is never requested.
int index_requested(const PageSelection& sel, const SPS_doc& doc,
                    std::int64_t index);
int index_in_requested_range(const PageSelection& sel, const SPS_doc& doc,
                             std::int64_t index);
int index_in_singleton_list(const PageSelection& sel, const SPS_doc& doc,
                            std::int64_t index);

// Writes the sheet unconditionally, `info` naming its place in the book;
// returns 1.
int write_2up_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                    std::int64_t i2, std::int64_t i3, const SideInfo& info);
// Writes the sheet when it carries a requested page; returns 1 or 0.
int write_requested_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                          std::int64_t i2, std::int64_t i3,
                          const SideInfo& info);

}  // namespace qs

#endif
