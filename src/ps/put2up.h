// One sheet side in PostScript: two pages placed side by side on the
// landscape sheet as the side's placement says, each run in its own saved
// state with its page eject neutralised; one showpage ejects it.
#ifndef QS_PS_PUT2UP_H
#define QS_PS_PUT2UP_H

#include <string>

#include "impose/placement.h"
#include "sps/output.h"
#include "sps/text.h"

namespace qs {

// The program's own lines of a sheet side, joined as a side writes them: up
// to the left page, between the pages (from the left page's
// "%%EndDocument"), and after the right page. They depend only on the eject
// code and the placement's operations, clips and marks, which most runs
// share for every side: the sheet writer makes them once for each.
struct SideLines {
  bool suppressed = false;  // the side carries no page
  std::string before_left;
  std::string between;
  std::string after_right;
};
SideLines side_lines(const char* no_showpage_code, const SidePlacement& p);

// One side: its "%%Page" header and the two pages (texts of the document;
// an absent text places an empty page).
void put_2up(SPS_out& out, const SideLines& lines, const Text& left,
             const Text& right);

// "%g 72 mul %g 72 mul translate\n"; values below 1e-9 in magnitude as 0.
std::string translate_line(double x, double y);

}  // namespace qs

#endif
