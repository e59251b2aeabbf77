// The long options ("--name", "--name=value", "--name value"): one table of
// every option with its value rule, its handler and its line of the help
// text. The long forms of the flags act through the flags themselves, so a
// long form does what its flag does with the same value.
#ifndef QS_APP_LONG_OPTIONS_H
#define QS_APP_LONG_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "base/settings.h"

namespace qs {

// Applies the long option `arg` ("--" included), or ends the program. An
// option that needs a value and has no "=" takes `next`, the argument after
// it, whatever it looks like (null: there is none). Returns the number of
// arguments used, 1 or 2.
std::size_t do_long_option(RunSettings& s, const BuildProfile& profile,
                           const char* arg, const char* next);

// The checks of the long options that need all flags: called once after
// the flag loop, with the number of input files named. Checks that need the
// paper or the document (a creep wider than the halves allow, more pages
// kept last than the document has) belong where those are known, not here.
void check_book_options(const RunSettings& s, std::size_t inputs);

// The names of the table, without "--", in its order.
std::vector<std::string> long_option_names();

// The text of "--help" for a build.
std::string help_text(const BuildProfile& profile);

}  // namespace qs

#endif
