#include "impose/put2up.h"

#include <cmath>
#include <cstdio>

namespace qs {

namespace {

// Numbers below 1e-9 in magnitude are written as 0: rounding leaves residues
// such as -8.88178e-16 where the exact value is 0, and a zero is never "-0".
double tidy(double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; }

void sub_page_setup(SPS_out& out, const char* no_showpage_code,
                    const sheet_measurements& m, double s) {
  const double w = m.width, h = m.height;
  put_PStext(out, "%%BeginPageSetup\n");
  put_PStext(out, "save 100 dict begin\n");
  put_PStext(out, "/TwoState exch def\n");
  put_PStext(out, no_showpage_code);
  put_PStext(out, translate_line(-m.shift_y, m.shift_x));
  put_PStext(out, "90 rotate\n");
  char scale[64];
  std::snprintf(scale, sizeof scale, "%g dup scale\n", s);
  put_PStext(out, scale);
  put_PStext(out, translate_line(h / (4 * s) - 0.5 * w, -w / (2 * s) - 0.5 * h));
  put_PStext(out, "%%EndPageSetup\n");
}

void put_document_text(SPS_out& out, const Text& text) {
  put_PStext(out, "%%BeginDocument: two_in_one\n");
  put_PStext(out, text);
  put_own_line(out, "%%EndDocument\n");
}

void sub_page_end(SPS_out& out) { put_PStext(out, "TwoState end restore\n"); }

void turn_upside_down(SPS_out& out, const sheet_measurements& m) {
  put_PStext(out, "180 rotate\n");
  put_PStext(out, translate_line(-m.width, -m.height));
}

}  // namespace

std::string translate_line(double x, double y) {
  char line[96];
  std::snprintf(line, sizeof line, "%g 72 mul %g 72 mul translate\n", tidy(x),
                tidy(y));
  return line;
}

double two_up_scale(const sheet_measurements& m) {
  const double w = m.width, h = m.height;
  double a = h == 0 ? 0 : w / h;
  double b = w == 0 ? 0 : (0.5 * h) / w;
  double smaller = a < b ? a : b;
  return (m.magnification + 100) * smaller / 100;
}

void put_2up(SPS_out& out, const char* no_showpage_code,
             const sheet_measurements& m, const Text& left,
             int left_upside_down, const Text& right, int right_upside_down) {
  put_page_header(out, out.pages_written + 1);
  const double s = two_up_scale(m);
  if (s == 0) {
    put_PStext(out, "% magnification close to zero; page processing suppressed\n");
    put_PStext(out, "showpage\n");
    return;
  }
  const double g = m.gutter;
  sub_page_setup(out, no_showpage_code, m, s);
  put_PStext(out, translate_line((-0.5 * g) / s, 0));
  if (left_upside_down) turn_upside_down(out, m);
  put_document_text(out, left);
  sub_page_end(out);

  sub_page_setup(out, no_showpage_code, m, s);
  put_PStext(out, translate_line((0.5 * m.height + 0.5 * g) / s, 0));
  if (right_upside_down) turn_upside_down(out, m);
  put_document_text(out, right);
  sub_page_end(out);
  put_PStext(out, "showpage\n");
}

}  // namespace qs
