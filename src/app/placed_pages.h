// A sheet writer in front of another that marks the pages it places: what
// the default page range left out is counted from it.
#ifndef QS_APP_PLACED_PAGES_H
#define QS_APP_PLACED_PAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plan/sheet_writer.h"
#include "sps/document.h"

namespace qs {

// Passes every side and page on to the writer, and marks the pages of the
// document that it places.
class PlacedPages : public SheetWriter {
 public:
  PlacedPages(SheetWriter& writer, const SPS_doc& document)
      : writer_(writer), placed_(static_cast<std::size_t>(document.page_count)) {}
  using SheetWriter::put_side;
  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override {
    mark(left);
    mark(right);
    writer_.put_side(stream, left, right, info);
  }
  void put_copied_page(Stream stream, std::int64_t index) override {
    mark(index);
    writer_.put_copied_page(stream, index);
  }
  void finish() override { writer_.finish(); }
  std::int64_t not_placed() const {
    std::int64_t n = 0;
    for (bool p : placed_) n += p ? 0 : 1;
    return n;
  }

 private:
  void mark(std::int64_t index) {
    if (index >= 0 && static_cast<std::size_t>(index) < placed_.size())
      placed_[static_cast<std::size_t>(index)] = true;
  }
  SheetWriter& writer_;
  std::vector<bool> placed_;
};

}  // namespace qs

#endif
