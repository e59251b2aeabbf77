/*
 * Works out where a placed half's page lands on the side and which way it faces, by folding the
 * half's operations into one affine map. half_affine builds that map, placed_page_box sends the
 * paper's corners through it, and page_turn reads its direction. side_turned and turned_box work
 * on boxes alone. The functions share no state.
 */
#include "preview/side_view.h"

#include <algorithm>
#include <cmath>

namespace qs {

namespace {

// A point goes through i first, then through o. half_affine relies on this order: as with
// PostScript operators, the last operation in the list meets the point first.
Affine times(const Affine& o, const Affine& i) {
  return {i.a * o.a + i.b * o.c, i.a * o.b + i.b * o.d,
          i.c * o.a + i.d * o.c, i.c * o.b + i.d * o.d,
          i.e * o.a + i.f * o.c + o.e, i.e * o.b + i.f * o.d + o.f};
}

Affine op_affine(const PlaceOp& op) {
  switch (op.kind) {
    case PlaceOp::kTranslate: return {1, 0, 0, 1, op.x * 72, op.y * 72};
    case PlaceOp::kScale: return {op.x, 0, 0, op.x, 0, 0};
    case PlaceOp::kRotate: break;
  }
  // The double remainder brings negative angles into 0 to 359, so -90 gives 270.
  switch (((static_cast<int>(op.x) % 360) + 360) % 360) {
    case 90: return {0, 1, -1, 0, 0, 0};
    case 180: return {-1, 0, 0, -1, 0, 0};
    case 270: return {0, -1, 1, 0, 0, 0};
    default: return {};
  }
}

}  // namespace

Affine half_affine(const HalfPlacement& half) {
  Affine t;
  for (int i = 0; i < half.op_count; ++i)
    t = times(t, op_affine(half.ops[static_cast<std::size_t>(i)]));
  return t;
}

Box placed_page_box(const HalfPlacement& half, double paper_w, double paper_h) {
  const Affine m = half_affine(half);
  // The box starts inside out, so the first corner sets all four edges.
  Box b{1e300, 1e300, -1e300, -1e300};
  for (double x : {0.0, paper_w}) {
    for (double y : {0.0, paper_h}) {
      const double u = m.a * x + m.c * y + m.e, v = m.b * x + m.d * y + m.f;
      b = {std::min(b.llx, u), std::min(b.lly, v), std::max(b.urx, u),
           std::max(b.ury, v)};
    }
  }
  return b;
}

bool side_turned(const SidePlacement& side) {
  const Box& l = side.half[0].clip;
  const Box& r = side.half[1].clip;
  // Comparing the sums compares the centres without halving them.
  return l.lly + l.ury > r.lly + r.ury;
}

int page_turn(const HalfPlacement& half) {
  // The page's upward direction (c, d) on the side is (d, c) in the view,
  // whose y points down; an upright page points to (0, -1).
  const Affine m = half_affine(half);
  const double ux = m.d, uy = m.c;
  const double deg = std::atan2(ux, -uy) * 180 / 3.14159265358979323846;
  return ((static_cast<int>(std::lround(deg / 90)) * 90) % 360 + 360) % 360;
}

Box turned_box(const Box& b, double paper_w, double paper_h) {
  return {paper_w - b.urx, paper_h - b.ury, paper_w - b.llx, paper_h - b.lly};
}

}  // namespace qs
