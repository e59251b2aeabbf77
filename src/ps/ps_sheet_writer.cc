/*
 * Writes sheet sides and copied pages to the front or back stream, reusing the program's own text
 * for sides that are placed alike. put_side asks the geometry for a placement, gets its lines from
 * a small cache through lines_for, and hands them with the two page texts to put_2up.
 * put_copied_page does not use that cache. placement_ is scratch space, filled again for each side
 * that needs placing.
 */
#include "ps/ps_sheet_writer.h"

#include <cstring>

namespace qs {

namespace {

constexpr std::size_t kCachedLines = 16;

bool same_half(const HalfPlacement& a, const HalfPlacement& b) {
  if (a.op_count != b.op_count || a.setup_ops != b.setup_ops) return false;
  for (int i = 0; i < a.op_count; ++i) {
    const PlaceOp& x = a.ops[static_cast<std::size_t>(i)];
    const PlaceOp& y = b.ops[static_cast<std::size_t>(i)];
    if (x.kind != y.kind || x.x != y.x || x.y != y.y) return false;
  }
  // The clips are compared by bytes, so 0 and -0 count as different; that costs a second cache
  // entry, not a wrong line.
  return std::memcmp(&a.clip, &b.clip, sizeof a.clip) == 0;
}

bool same_box(const Box& a, const Box& b) {
  return a.llx == b.llx && a.lly == b.lly && a.urx == b.urx && a.ury == b.ury;
}

// Whether two placements have the same lines (their pages aside).
bool same_lines(const SidePlacement& a, const SidePlacement& b) {
  if (a.suppressed != b.suppressed || a.clipped != b.clipped ||
      a.marks.size() != b.marks.size())
    return false;
  for (std::size_t i = 0; i < a.marks.size(); ++i)
    if (a.marks[i].kind != b.marks[i].kind || !same_box(a.marks[i].box, b.marks[i].box))
      return false;
  return same_half(a.half[0], b.half[0]) && same_half(a.half[1], b.half[1]);
}

}  // namespace

PsSheetWriter::PsSheetWriter(const RunSettings& settings, char action,
                             const SPS_doc& document, SPS_out& front,
                             SPS_out& back, const char* no_showpage_code)
    : document_(document),
      front_(front),
      back_(back),
      code_(no_showpage_code),
      geometry_(settings, action),
      // A copied page turned about the centre of the paper.
      turn_(translate_line(settings.measurements.width,
                           settings.measurements.height) +
            "180 rotate\n") {}

// Searches the cache from the front and builds the lines on a miss. The reference holds only until
// the next call, which may grow the vector or overwrite the entry.
const SideLines& PsSheetWriter::lines_for(const SidePlacement& p) {
  for (auto& entry : lines_)
    if (same_lines(entry.first, p)) return entry.second;
  if (lines_.size() < kCachedLines) {
    lines_.emplace_back(p, side_lines(code_, p));
    return lines_.back().second;
  }
  // With 16 entries held, the oldest is replaced first: next_ runs from 0 to 15 and wraps to 0.
  auto& entry = lines_[next_];
  next_ = (next_ + 1) % kCachedLines;
  entry = {p, side_lines(code_, p)};
  return entry.second;
}

void PsSheetWriter::put_side(Stream stream, std::int64_t left,
                             std::int64_t right, const SideInfo& info) {
  std::int64_t page[2];
  const SideLines* lines;
  // The first side has to go through place() to fill the cache; later ones then need only their
  // page indices.
  if (geometry_.uniform() && !lines_.empty()) {
    // Every side is placed alike: the first side's lines serve all.
    geometry_.pages(left, right, page);
    lines = &lines_.front().second;
  } else {
    geometry_.place(stream, left, right, info, placement_);
    page[0] = placement_.half[0].page;
    page[1] = placement_.half[1].page;
    lines = &lines_for(placement_);
  }
  put_2up(out(stream), *lines, page_text_of(document_, page[0]),
          page_text_of(document_, page[1]));
}

void PsSheetWriter::put_copied_page(Stream stream, std::int64_t index) {
  if (index < 0 || index >= document_.page_count) {
    put_blank_page(out(stream));
    return;
  }
  const SPS_page& page = document_.pages[static_cast<std::size_t>(index)];
  if (!geometry_.copied_page_turned(stream)) {
    put_page(out(stream), page);
    return;
  }
  // The turn must stand after the page header and before the page's text, so the parts are written
  // one by one.
  put_page_header(out(stream), page.log_page_number);
  put_PStext(out(stream), turn_);
  put_PStext(out(stream), page.text);
}

}  // namespace qs
