// Where a PDF page lands on a two-up sheet side: the operations of the
// side's placement multiplied into one matrix in points, after the page's
// visible box is fitted to the paper.
#ifndef QS_PDF_PLACEMENT_H
#define QS_PDF_PLACEMENT_H

#include <string>

#include "impose/placement.h"

namespace qs {

// A PDF transformation [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The matrix that applies `inner` first, then `outer`.
Matrix concat(const Matrix& outer, const Matrix& inner);
Matrix translation(double x, double y);
Matrix scaling(double s);
// Counter-clockwise by a multiple of 90 degrees.
Matrix rotation(int degrees);
void transform(const Matrix& m, double x, double y, double& x_out,
               double& y_out);
bool is_finite(const Matrix& m);

// A page of the paper's portrait size (-w by -h, in points, origin at its
// lower left corner) placed on its half of a sheet side: the half's
// operations in their order.
Matrix placement_matrix(const HalfPlacement& half);

// From a page's default space to the paper's portrait box: its visible box,
// turned by its /Rotate (clockwise, a multiple of 90) and scaled by its
// /UserUnit, scaled uniformly to fit the paper and centred on it.
Matrix paper_fit_matrix(const Box& visible, int rotate, double user_unit,
                        double paper_width, double paper_height);

// /Rotate as 0, 90, 180 or 270; any value that is not a multiple of 90 is 0.
int normal_rotation(long long rotate);

// A number for a content stream: fixed point, no exponent, no "-0".
std::string pdf_number(double v);

}  // namespace qs

#endif
