#include "base/settings.h"

#include <cmath>

namespace qs {

// The square root is taken in double precision; the two products are formed
// in extended precision and rounded once. A long double root, or
// multiplying in double, gives 8.276490001840967 instead.
double a4_default_width() {
  long double w = static_cast<long double>(std::sqrt(0.5)) *
                  static_cast<long double>(297.3) *
                  static_cast<long double>(kInchesPerMillimetre);
  return static_cast<double>(w);
}

RunSettings initial_settings(const BuildProfile& profile) {
  RunSettings s;
  s.d_flag = profile.one_file ? 1 : 0;
  s.book.millimetres = profile.millimetres;
  return s;
}

void apply_build_defaults(RunSettings& s, const BuildProfile& profile) {
  if (profile.millimetres) {
    s.measurements.width = a4_default_width();
    s.measurements.height = kA4HeightInches;
  } else {
    s.measurements.width = 8.5;
    s.measurements.height = 11.0;
  }
}

}  // namespace qs
