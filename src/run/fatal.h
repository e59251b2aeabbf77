// The program's two exit statuses and the one way it stops on an error.
#ifndef QS_RUN_FATAL_H
#define QS_RUN_FATAL_H

#include <string_view>

namespace qs {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// Ends the program with status 1.
[[noreturn]] void exit_failure();
// Ends the program with status 0 once standard output is written out, or
// with status 1 when it cannot be.
[[noreturn]] void exit_success();
// Writes the message on standard error as it stands, then ends with status 1.
[[noreturn]] void fatal(std::string_view message);

}  // namespace qs

#endif
