// Command-line flags: their effect on the run settings, their number
// grammars, the usage text and the flag error messages.
#ifndef QS_RUN_FLAGS_H
#define QS_RUN_FLAGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "run/settings.h"

namespace qs {

// Applies one flag argument ("-" included), or ends the program.
void do_one_flag(RunSettings& s, const BuildProfile& profile, const char* arg);

// Prints the usage text for "--help" or the version line for "--version" on
// standard output and ends the program with status 0; returns for any other
// argument.
void do_help_or_version(const BuildProfile& profile, const char* arg);

// A count: digits only, saturating at 2147483647; "number missing" unless
// the value starts with a digit.
std::int32_t checked_atoi(const char* value, const char* arg);
// A decimal number: optional sign, digits, point, fraction, exponent; only
// the longest such prefix counts.
double checked_atod(const char* value, const char* arg);
// The first position of `text` that is not a digit.
const char* skip_number(const char* text);

// The usage text of a build, one entry a line.
std::vector<const char*> usage_lines(const BuildProfile& profile);
// The message (if any), an empty line and the usage text, on standard error.
void report_usage(const BuildProfile& profile, const char* message);
[[noreturn]] void usage_failure(const BuildProfile& profile, const char* message);
void report_option_error(const char* message, const char* arg);
void report_garbage(const char* rest, const char* arg);
[[noreturn]] void option_failure(const char* message, const char* arg);

}  // namespace qs

#endif
