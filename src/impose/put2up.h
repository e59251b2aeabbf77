// One sheet side: two pages placed side by side on the landscape sheet, each
// scaled to half the sheet, shifted, optionally turned, and each run in its
// own saved state with its page eject neutralised; one showpage ejects it.
#ifndef QS_IMPOSE_PUT2UP_H
#define QS_IMPOSE_PUT2UP_H

#include <string>

#include "run/settings.h"
#include "sps/output.h"
#include "sps/text.h"

namespace qs {

void put_2up(SPS_out& out, const char* no_showpage_code,
             const sheet_measurements& m, const Text& left,
             int left_upside_down, const Text& right, int right_upside_down);

// The scale of a placed page: the page's height into the sheet's width or
// its width into half the sheet's height, whichever is smaller, magnified.
double two_up_scale(const sheet_measurements& m);
// "%g 72 mul %g 72 mul translate\n"; values below 1e-9 in magnitude as 0.
std::string translate_line(double x, double y);

}  // namespace qs

#endif
