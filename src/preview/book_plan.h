// The plan of a book: every side and copied page that a run hands to its
// sheet writer, recorded with its placement instead of being written, then
// paired into the sheets of the print, in printing order. A PlanRecorder
// stands where the format's sheet writer stands, so that every writer in
// front of it (the pages placed, the order of the second pass) acts on the
// plan as on the book.
#ifndef QS_PREVIEW_BOOK_PLAN_H
#define QS_PREVIEW_BOOK_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/settings.h"
#include "impose/placement.h"
#include "plan/sheet_writer.h"
#include "sps/document.h"

namespace qs {

// One side as its file has it.
struct PlannedSide {
  Stream stream = Stream::kFront;
  std::int64_t file_side = 0;  // 1 for the first side of its file
  bool copied = false;         // a page copied whole (action C)
  std::int64_t copied_page = -1;
  SideInfo info;
  SidePlacement placement;
  bool turned = false;  // printed turned 180 degrees on its sheet
  // How far this side's pages lie nearer the fold than on the outermost
  // sheet (creep), and how far the whole side is moved against the first
  // side (back shift: right and up, read with the side upright); inches.
  double creep = 0;
  double shift_right = 0, shift_up = 0;
};

// One sheet of the print: its side printed first and the side printed on
// its other side.
struct PlannedSheet {
  const PlannedSide* first;
  const PlannedSide* second;
};

// What the plan tells besides the sides.
struct PlanFacts {
  char action = 'B';
  bool one_file = false;
  bool millimetres = true;     // lengths in the build's unit
  bool page_list = false;      // a -p list: separate sheets
  bool creep = false;          // the bound book's sheets shingled
  std::string first_file;      // printed first
  std::string second_file;     // then on the other side (one file: the same)
  double paper_width = 0;      // inches, portrait
  double paper_height = 0;
  std::vector<std::int32_t> numbers;  // the input's page numbers (-p), by place
  std::int64_t sheets = 0;     // as the report counts them
  std::int64_t signatures = 0;
};

class PlanRecorder : public SheetWriter {
 public:
  PlanRecorder(const RunSettings& s, char action);
  using SheetWriter::put_side;
  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override;
  void put_copied_page(Stream stream, std::int64_t index) override;

  // The sheets in printing order, once every side is recorded; the second
  // file of two printed backwards when `second_backwards`.
  std::vector<PlannedSheet> sheets(bool second_backwards) const;

 private:
  PlannedSide& add(Stream stream);
  const RunSettings& settings_;
  bool one_file_;
  SideGeometry geometry_;
  SideGeometry unshifted_;  // the same book without --back-shift
  std::vector<PlannedSide> sides_;  // as written; each file's in its order
  std::int64_t written_[2] = {0, 0};
};

// The facts of the run of `s` on `doc`, with the output names.
PlanFacts plan_facts(const RunSettings& s, char action, const SPS_doc& doc,
                     const std::string& front, const std::string& back);

// The plan as text: a head, each sheet with a line for each side that ends
// in its pages (left, then right half; `-` for a blank), and how to put
// the book together.
std::string plan_text(const PlanFacts& facts, const std::vector<PlannedSheet>& sheets);

// The same as an SVG picture.
std::string plan_svg(const PlanFacts& facts, const std::vector<PlannedSheet>& sheets);

}  // namespace qs

#endif
