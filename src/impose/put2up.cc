/*
 * Builds the PostScript that puts two pages side by side on one sheet side. The measurements
 * become ready-made strings once, and each side then writes them around its two page texts. The
 * placement is a chain of coordinate changes, so the emitted order matters: shift, rotate, scale,
 * centre, move to a half, turn.
 */
#include "impose/put2up.h"

#include <cmath>
#include <cstdio>

namespace qs {

namespace {

// Numbers below 1e-9 in magnitude are written as 0: rounding leaves residues
// such as -8.88178e-16 where the exact value is 0, and a zero is never "-0".
double tidy(double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; }

std::string sub_page_setup(const char* no_showpage_code,
                           const sheet_measurements& m, double s) {
  const double w = m.width, h = m.height;
  std::string t = "%%BeginPageSetup\n";
  t += "save 100 dict begin\n";
  t += "/TwoState exch def\n";
  // Defined in the dictionary just begun, so these overrides end with the page.
  t += no_showpage_code;
  t += translate_line(-m.shift_y, m.shift_x);
  t += "90 rotate\n";
  char scale[64];
  std::snprintf(scale, sizeof scale, "%g dup scale\n", s);
  t += scale;
  // Offsets are divided by s because the scale multiplies them back: the page's centre lands h/4
  // along the sheet's height and w/2 across it, whatever s is.
  t += translate_line(h / (4 * s) - 0.5 * w, -w / (2 * s) - 0.5 * h);
  t += "%%EndPageSetup\n";
  return t;
}

constexpr char kBeginDocument[] = "%%BeginDocument: two_in_one\n";
// An own line: it starts a line.
constexpr char kEndDocument[] = "%%EndDocument\n";
// TwoState must be pushed before end drops the dictionary that holds it.
constexpr char kSubPageEnd[] = "TwoState end restore\n";

// Maps (x, y) to (width - x, height - y), so the turned page keeps its place.
std::string turn_upside_down(const sheet_measurements& m) {
  return "180 rotate\n" + translate_line(-m.width, -m.height);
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
  // For 8.5 by 11 at magnification 0, a is 0.773 and b is 5.5 / 8.5 = 0.647, which wins. A zero
  // side gives scale 0, not a division by zero.
  double a = h == 0 ? 0 : w / h;
  double b = w == 0 ? 0 : (0.5 * h) / w;
  double smaller = a < b ? a : b;
  return (m.magnification + 100) * smaller / 100;
}

SideLines side_lines(const char* no_showpage_code,
                     const sheet_measurements& m) {
  SideLines lines;
  lines.scale = two_up_scale(m);
  if (lines.scale == 0) return lines;  // the sides are suppressed
  const char* code = no_showpage_code != nullptr ? no_showpage_code : "";
  const double g = m.gutter, s = lines.scale;
  lines.left_setup =
      sub_page_setup(code, m, s) + translate_line((-0.5 * g) / s, 0);
  // The centres end at h/4 - g/2 and 3h/4 + g/2: the gutter adds g between them.
  lines.right_setup = sub_page_setup(code, m, s) +
                      translate_line((0.5 * m.height + 0.5 * g) / s, 0);
  lines.upside_down = turn_upside_down(m);
  for (int turned = 0; turned < 2; ++turned) {
    const std::string turn = turned ? lines.upside_down : std::string();
    lines.before_left[turned] = lines.left_setup + turn + kBeginDocument;
    lines.between[turned] = std::string(kEndDocument) + kSubPageEnd +
                            lines.right_setup + turn + kBeginDocument;
  }
  // This showpage follows the restore, so the page's overrides no longer apply to it.
  lines.after_right = std::string(kEndDocument) + kSubPageEnd + "showpage\n";
  return lines;
}

void put_2up(SPS_out& out, const SideLines& lines, const Text& left,
             int left_upside_down, const Text& right, int right_upside_down) {
  put_page_header(out, out.pages_written() + 1);
  // A suppressed side still gets its header and showpage, so it comes out as a blank side.
  if (lines.scale == 0) {
    put_PStext(out, "% magnification close to zero; page processing suppressed\n");
    put_PStext(out, "showpage\n");
    return;
  }
  // Each page in its own saved state, as a nested document; the program's
  // lines between the pages go out joined.
  put_PStext(out, lines.before_left[left_upside_down ? 1 : 0]);
  put_PStext(out, left);
  put_own_line(out, lines.between[right_upside_down ? 1 : 0]);
  put_PStext(out, right);
  put_own_line(out, lines.after_right);
}

}  // namespace qs
