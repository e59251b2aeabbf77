// A placed side as the plan shows it: where each half's page lands on the
// side and which way up, read from the operations of its placement. The
// side's own space is the portrait paper in points; the view is the side
// as the paper lies landscape, the fold upright, in SVG's orientation:
// view x runs along the side's y, view y (downwards) along its x.
#ifndef QS_PREVIEW_SIDE_VIEW_H
#define QS_PREVIEW_SIDE_VIEW_H

#include "impose/placement.h"

namespace qs {

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The half's operations in their order, in points.
Affine half_affine(const HalfPlacement& half);

// The portrait page of `paper_w` by `paper_h` points placed by the half, as
// a box of the side's space.
Box placed_page_box(const HalfPlacement& half, double paper_w, double paper_h);

// Whether the whole side is turned 180 degrees on its sheet: the left half
// lies on the upper half of the portrait paper.
bool side_turned(const SidePlacement& side);

// The turn of the half's page in the view, clockwise in degrees (0, 90,
// 180 or 270): 0 is a page standing upright on the landscape side.
int page_turn(const HalfPlacement& half);

// A box of the side's space turned 180 degrees on the paper.
Box turned_box(const Box& b, double paper_w, double paper_h);

}  // namespace qs

#endif
