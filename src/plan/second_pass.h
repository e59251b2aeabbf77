// The order of the file printed second. A printer whose second pass takes
// the stack of the first so that its last sheet meets the first side of the
// second file needs that file backwards: a sheet writer in front of the
// format's writer holds its sides and copied pages (their page indices, not
// their bytes) and hands them on in reverse order when the plan is done.
#ifndef QS_PLAN_SECOND_PASS_H
#define QS_PLAN_SECOND_PASS_H

#include <cstdint>
#include <vector>

#include "base/settings.h"
#include "plan/sheet_writer.h"

namespace qs {

// Whether the run writes the file printed second backwards: two files and
// --second-pass=reversed or reversed-turned.
bool reverses_second_pass(const RunSettings& s);

// Passes the sides and pages of every other stream on at once; those of
// `reversed` at finish(), the last first.
class ReversedStream : public SheetWriter {
 public:
  ReversedStream(SheetWriter& writer, Stream reversed)
      : writer_(writer), reversed_(reversed) {}
  using SheetWriter::put_side;
  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override;
  void put_copied_page(Stream stream, std::int64_t index) override;
  void finish() override;

 private:
  struct Held {
    bool copied;
    std::int64_t left, right;  // a copied page: left
    SideInfo info;
  };
  SheetWriter& writer_;
  Stream reversed_;
  std::vector<Held> held_;
};

}  // namespace qs

#endif
