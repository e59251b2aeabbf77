// One sheet side: two pages placed side by side on the landscape sheet, each
// scaled to half the sheet, shifted, optionally turned, and each run in its
// own saved state with its page eject neutralised; one showpage ejects it.
#ifndef QS_IMPOSE_PUT2UP_H
#define QS_IMPOSE_PUT2UP_H

#include <string>

#include "base/settings.h"
#include "sps/output.h"
#include "sps/text.h"

namespace qs {

// The program's own lines of a sheet side. They depend only on the eject
// code and the measurements, which stay the same for a run: they are made
// once, by the sheet writer of the run, rather than for every side.
struct SideLines {
  double scale = 0;         // 0: every side is suppressed
  std::string left_setup;   // page setup, shifted to the left half
  std::string right_setup;  // page setup, shifted to the right half
  std::string upside_down;
  // The same joined as a side writes them, [upside down or not]: up to the
  // left page, between the pages (from the left page's "%%EndDocument"),
  // and after the right page.
  std::string before_left[2];
  std::string between[2];
  std::string after_right;
};
SideLines side_lines(const char* no_showpage_code, const sheet_measurements& m);

// One side: its "%%Page" header and the two pages (texts of the document;
// an absent text places an empty page).
void put_2up(SPS_out& out, const SideLines& lines, const Text& left,
             int left_upside_down, const Text& right, int right_upside_down);

// The scale of a placed page: the page's height into the sheet's width or
// its width into half the sheet's height, whichever is smaller, magnified.
double two_up_scale(const sheet_measurements& m);
// "%g 72 mul %g 72 mul translate\n"; values below 1e-9 in magnitude as 0.
std::string translate_line(double x, double y);

}  // namespace qs

#endif
