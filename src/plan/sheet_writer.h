// The seam between planning and writing. A planner decides which physical
// pages go on which side of which sheet; a sheet writer turns each side, or
// each copied page, into the bytes of one output format. The planners know
// nothing of the format; the PostScript and PDF writers are two
// implementations, the recorder of the planner tests another.
#ifndef QS_PLAN_SHEET_WRITER_H
#define QS_PLAN_SHEET_WRITER_H

#include <cstdint>

#include "impose/placement.h"

namespace qs {

// Physical page indices are positions in the merged document; an index
// outside the document stands for a blank page.
class SheetWriter {
 public:
  virtual ~SheetWriter() = default;
  // One side of a sheet: the pages `left` and `right` side by side, on the
  // sheet that `info` names.
  virtual void put_side(Stream stream, std::int64_t left, std::int64_t right,
                        const SideInfo& info) = 0;
  // A side of a sheet that stands alone.
  void put_side(Stream stream, std::int64_t left, std::int64_t right) {
    put_side(stream, left, right, SideInfo{});
  }
  // One page copied whole, one to a side (action C).
  virtual void put_copied_page(Stream stream, std::int64_t index) = 0;
  // Every side and page has been handed over.
  virtual void finish() {}
};

}  // namespace qs

#endif
