// The seam between planning and writing. A planner decides which physical
// pages go on which side of which sheet; a sheet writer turns each side, or
// each copied page, into the bytes of one output format. The planners know
// nothing of the format; the PostScript two-up writer is one implementation,
// the recorder of the planner tests another.
#ifndef QS_PLAN_SHEET_WRITER_H
#define QS_PLAN_SHEET_WRITER_H

#include <cstdint>

namespace qs {

// The two outputs of a run: with one output file both are the same stream,
// and its sides follow one another as written.
enum class Stream { kFront, kBack };

// Physical page indices are positions in the merged document; an index
// outside the document stands for a blank page.
class SheetWriter {
 public:
  virtual ~SheetWriter() = default;
  // One side of a sheet: the pages `left` and `right` side by side.
  virtual void put_side(Stream stream, std::int64_t left, std::int64_t right) = 0;
  // One page copied whole, one to a side (action C).
  virtual void put_copied_page(Stream stream, std::int64_t index) = 0;
};

}  // namespace qs

#endif
