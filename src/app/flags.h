// Command-line flags: their effect on the run settings, and the usage text.
#ifndef QS_APP_FLAGS_H
#define QS_APP_FLAGS_H

#include <vector>

#include "base/settings.h"

namespace qs {

// Applies one flag argument ("-" included), or ends the program.
void do_one_flag(RunSettings& s, const BuildProfile& profile, const char* arg);

// Prints the usage text for "--help" or the version line for "--version" on
// standard output and ends the program with status 0; returns for any other
// argument.
void do_help_or_version(const BuildProfile& profile, const char* arg);

// The usage text of a build, one entry a line.
std::vector<const char*> usage_lines(const BuildProfile& profile);

}  // namespace qs

#endif
