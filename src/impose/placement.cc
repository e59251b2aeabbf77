#include "impose/placement.h"

#include <algorithm>

namespace qs {

namespace {

constexpr double kPointsPerMillimetre = 72 / 25.4;

// The sizes of the marks, in points: the band along the sheet's edges that
// fold and cut marks keep to, the half width across the fold that sewing and
// collation marks keep to, the sewing stations' distance from head and
// tail, and the height of a collation mark.
struct MarkSizes {
  double edge, fold, station, collate;
};

MarkSizes mark_sizes(bool millimetres) {
  if (millimetres) {
    const double k = kPointsPerMillimetre;
    return {8 * k, 2 * k, 15 * k, 5 * k};
  }
  return {0.3 * 72, 0.08 * 72, 0.6 * 72, 0.2 * 72};
}

}  // namespace

double two_up_scale(const sheet_measurements& m) {
  const double w = m.width, h = m.height;
  double a = h == 0 ? 0 : w / h;
  double b = w == 0 ? 0 : (0.5 * h) / w;
  double smaller = a < b ? a : b;
  return (m.magnification + 100) * smaller / 100;
}

SideGeometry::SideGeometry(const RunSettings& s, char action)
    : m_(s.measurements),
      book_(s.book),
      action_(action),
      one_file_(s.d_flag != 0),
      upside_down_{s.left_page_upside_down, s.right_page_upside_down},
      scale_(two_up_scale(s.measurements)) {
  const bool turns_back = book_.flip == Flip::kLong || turned_second_pass();
  uniform_ = !turns_back && book_.back_shift_x == 0 &&
             book_.back_shift_y == 0 &&
             !(action_ == 'B' && book_.creep > 0) && book_.marks == 0;
}

bool SideGeometry::turned_second_pass() const {
  return !one_file_ && (book_.second_pass == SecondPass::kTurned ||
                        book_.second_pass == SecondPass::kReversedTurned);
}

bool SideGeometry::copied_page_turned(Stream stream) const {
  if (!printed_second(stream, one_file_)) return false;
  const bool tumbles = book_.flip_given && book_.flip == Flip::kShort;
  return tumbles != turned_second_pass();
}

void SideGeometry::place(Stream stream, std::int64_t left, std::int64_t right,
                         const SideInfo& info, SidePlacement& out) const {
  out.suppressed = scale_ == 0;
  const bool second = printed_second(stream, one_file_);
  // A back side is turned on its sheet for a printer that flips on the
  // long edge, and again for a second pass that takes the stack turned.
  bool turned = second && book_.flip == Flip::kLong;
  if (second && turned_second_pass()) turned = !turned;
  // Inner sheets of a signature push out at the fore edge: their pages
  // move toward the fold by the paper's thickness for each sheet outside.
  const bool creeps = action_ == 'B' && book_.creep > 0;
  const double creep = creeps ? static_cast<double>(info.sheet) * book_.creep : 0;
  out.clipped = creeps;
  std::int64_t page[2];
  pages(left, right, page);
  for (int half = 0; half < 2; ++half)
    place_half(half, page[half], second, turned, creep, out.half[half]);
  out.marks.clear();
  if (book_.marks != 0 && !out.suppressed) add_marks(second, turned, info, out.marks);
}

void SideGeometry::place_half(int half, std::int64_t page, bool second,
                              bool turned, double creep,
                              HalfPlacement& p) const {
  p.page = page;
  p.op_count = 0;
  p.setup_ops = 0;
  const double w = m_.width, h = m_.height, g = m_.gutter, s = scale_;
  const double sx = second ? m_.shift_x + book_.back_shift_x : m_.shift_x;
  const double sy = second ? m_.shift_y + book_.back_shift_y : m_.shift_y;
  // The half on the portrait paper, moved with the shift; the left page
  // lies on its lower half.
  const double x = -sy * 72, y = sx * 72, pw = w * 72, ph = h * 72;
  p.clip = half == 0 ? Box{x, y, x + pw, y + 0.5 * ph}
                     : Box{x, y + 0.5 * ph, x + pw, y + ph};
  if (turned)
    p.clip = {pw - p.clip.urx, ph - p.clip.ury, pw - p.clip.llx, ph - p.clip.lly};
  if (scale_ == 0) return;  // the side is suppressed
  if (turned) {
    p.add(PlaceOp::kTranslate, w, h);
    p.add(PlaceOp::kRotate, 180);
  }
  p.add(PlaceOp::kTranslate, -sy, half == 0 ? sx + creep : sx - creep);
  p.add(PlaceOp::kRotate, 90);
  p.add(PlaceOp::kScale, s);
  p.add(PlaceOp::kTranslate, h / (4 * s) - 0.5 * w, -w / (2 * s) - 0.5 * h);
  p.setup_ops = p.op_count;
  p.add(PlaceOp::kTranslate, half == 0 ? (-0.5 * g) / s : (0.5 * h + 0.5 * g) / s, 0);
  if (upside_down_[half]) {
    p.add(PlaceOp::kRotate, 180);
    p.add(PlaceOp::kTranslate, -w, -h);
  }
}

}  // namespace qs

namespace qs {

// The marks of a side, drawn in the side's own space: the fold runs across
// the portrait paper at half its height, the heads of the pages toward its
// left edge. They move with the side's shift and turn with it.
void SideGeometry::add_marks(bool second, bool turned, const SideInfo& info,
                             std::vector<Mark>& marks) const {
  const MarkSizes z = mark_sizes(book_.millimetres);
  const double pw = m_.width * 72, ph = m_.height * 72, fold = ph / 2;
  const double x0 = -(second ? m_.shift_y + book_.back_shift_y : m_.shift_y) * 72;
  const double y0 = (second ? m_.shift_x + book_.back_shift_x : m_.shift_x) * 72;
  auto add = [&](Mark::Kind kind, double llx, double lly, double urx, double ury) {
    Box b{llx + x0, lly + y0, urx + x0, ury + y0};
    if (turned) b = {pw - b.llx, ph - b.lly, pw - b.urx, ph - b.ury};
    if (kind == Mark::kFilled)
      b = {std::min(b.llx, b.urx), std::min(b.lly, b.ury), std::max(b.llx, b.urx),
           std::max(b.lly, b.ury)};
    marks.push_back({kind, b});
  };
  const bool folded = action_ == 'B' || action_ == 'F';
  if ((folded && (book_.marks & kMarkFold)) || (action_ == 'G' && (book_.marks & kMarkCut))) {
    add(Mark::kLine, 0, fold, z.edge, fold);
    add(Mark::kLine, pw - z.edge, fold, pw, fold);
  }
  if (action_ != 'B') return;
  // Sewing stations on the inside of a signature's innermost sheet.
  if ((book_.marks & kMarkSew) && info.inside &&
      info.sheet == info.sheets_in_signature - 1) {
    const int n = book_.sew_stations;
    for (int i = 0; i < n; ++i) {
      const double x = n == 1 ? pw / 2 : z.station + i * (pw - 2 * z.station) / (n - 1);
      add(Mark::kLine, x, fold - z.fold, x, fold + z.fold);
    }
  }
  // A staircase down the spine: each signature's mark one mark lower.
  if ((book_.marks & kMarkCollate) && !info.inside && info.sheet == 0) {
    const std::int64_t steps =
        std::max<std::int64_t>(1, static_cast<std::int64_t>((pw - 2 * z.station) / z.collate));
    const double x = z.station + static_cast<double>(info.signature % steps) * z.collate;
    add(Mark::kFilled, x, fold - z.fold, x + z.collate, fold + z.fold);
  }
}

}  // namespace qs
