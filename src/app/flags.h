// Command-line flags: their effect on the run settings, and the usage text.
#ifndef QS_APP_FLAGS_H
#define QS_APP_FLAGS_H

#include <cstddef>
#include <string>
#include <vector>

#include "base/settings.h"

namespace qs {

// Applies one flag argument ("-" included), or ends the program. A long
// option given this way has no next argument to take as its value.
void do_one_flag(RunSettings& s, const BuildProfile& profile, const char* arg);
// Applies the flag of letter `letter` with its value text; `arg` names it
// in messages (the flag argument, or the long option that stands for it).
void apply_flag(RunSettings& s, const BuildProfile& profile, char letter,
                const char* value, const char* arg);
// Applies the flag or long option args[i]; returns the number of arguments
// it used (a "--name value" uses two).
std::size_t do_flag_at(RunSettings& s, const BuildProfile& profile,
                       const std::vector<std::string>& args, std::size_t i);

// Prints the help text for "--help" or the version line for "--version" on
// standard output and ends the program with status 0; returns for any other
// argument.
void do_help_or_version(const BuildProfile& profile, const char* arg);

// The usage text of a build, one entry a line.
std::vector<const char*> usage_lines(const BuildProfile& profile);

}  // namespace qs

#endif
