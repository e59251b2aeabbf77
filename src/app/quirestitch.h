// The program's entry: action selection, defaults, flags, and the run from
// the inputs to the closing report.
#ifndef QS_APP_QUIRESTITCH_H
#define QS_APP_QUIRESTITCH_H

#include "base/settings.h"

namespace qs {

// Runs the program for a build; returns the exit status of a complete run
// (errors end the process from where they are found).
int run(int argc, char** argv, const BuildProfile& profile);

// The action letter: from a first argument "-X" with X in A to Z (then
// `consumed` is set), else the upper-cased first letter of the base name,
// else a space.
char select_action(const char* progname, const char* first_arg, bool& consumed);

}  // namespace qs

#endif
