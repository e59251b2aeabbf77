/*
 * Builds the matrices that carry a PDF page to its place on a sheet side, and prints their
 * numbers. A page goes through paper_fit_matrix first and placement_matrix second; the caller
 * joins the two with concat, whose right argument acts first. The functions share no state.
 */
#include "pdf/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qs {

Matrix concat(const Matrix& o, const Matrix& i) {
  Matrix r;
  r.a = i.a * o.a + i.b * o.c;
  r.b = i.a * o.b + i.b * o.d;
  r.c = i.c * o.a + i.d * o.c;
  r.d = i.c * o.b + i.d * o.d;
  r.e = i.e * o.a + i.f * o.c + o.e;
  r.f = i.e * o.b + i.f * o.d + o.f;
  return r;
}

Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

Matrix scaling(double s) { return {s, 0, 0, s, 0, 0}; }

Matrix rotation(int degrees) {
  // The remainder of a negative number is negative in C++, so 360 is added: -90 becomes 270.
  switch (((degrees % 360) + 360) % 360) {
    case 90: return {0, 1, -1, 0, 0, 0};
    case 180: return {-1, 0, 0, -1, 0, 0};
    case 270: return {0, -1, 1, 0, 0, 0};
    default: return {};
  }
}

void transform(const Matrix& m, double x, double y, double& x_out,
               double& y_out) {
  x_out = m.a * x + m.c * y + m.e;
  y_out = m.b * x + m.d * y + m.f;
}

bool is_finite(const Matrix& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return true;
}

Matrix placement_matrix(const HalfPlacement& half) {
  Matrix t;
  for (int i = 0; i < half.op_count; ++i) {
    const PlaceOp& op = half.ops[static_cast<std::size_t>(i)];
    Matrix m;
    switch (op.kind) {
      case PlaceOp::kTranslate: m = translation(op.x * 72, op.y * 72); break;
      case PlaceOp::kRotate: m = rotation(static_cast<int>(op.x)); break;
      case PlaceOp::kScale: m = scaling(op.x); break;
    }
    // Each operation goes inside those before it, as in PostScript: after a translate and a scale,
    // a point is scaled first.
    t = i == 0 ? m : concat(t, m);
  }
  return t;
}

Matrix paper_fit_matrix(const Box& visible, int rotate, double user_unit,
                        double paper_width, double paper_height) {
  // The visible box upright at the origin, in units of 1/72 inch.
  Matrix t = translation(-visible.llx, -visible.lly);
  double bw = visible.width(), bh = visible.height();
  // /Rotate turns the page clockwise as it is shown.
  t = concat(rotation(-rotate), t);
  if (rotate == 90) {
    // The turn about the origin left the box below the x axis, from -bw to 0; this lifts it back.
    t = concat(translation(0, bw), t);
    std::swap(bw, bh);
  } else if (rotate == 180) {
    t = concat(translation(bw, bh), t);
  } else if (rotate == 270) {
    t = concat(translation(bh, 0), t);
    std::swap(bw, bh);
  }
  t = concat(scaling(user_unit), t);
  bw *= user_unit;
  bh *= user_unit;
  // The smaller ratio lets both sides fit; the box and unit must be positive.
  const double f = std::min(paper_width / bw, paper_height / bh);
  t = concat(scaling(f), t);
  return concat(translation((paper_width - f * bw) / 2,
                            (paper_height - f * bh) / 2),
                t);
}

int normal_rotation(long long rotate) {
  // -270 gives 90, 450 gives 90, and 45 ends as 0.
  long long r = ((rotate % 360) + 360) % 360;
  return r % 90 == 0 ? static_cast<int>(r) : 0;
}

std::string pdf_number(double v) {
  // Smaller values would round to zero and could print as "-0".
  if (std::fabs(v) < 5e-7) return "0";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  // Stops at the point, so "100.000000" keeps its whole zeros and ends as "100".
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace qs
