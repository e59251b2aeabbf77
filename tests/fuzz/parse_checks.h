// What a flag or page-selection argument may leave on stderr when it ends
// the run: one of the flag messages, or the usage text.
#ifndef QS_FUZZ_PARSE_CHECKS_H
#define QS_FUZZ_PARSE_CHECKS_H

#include <string>

#include "app/flags.h"
#include "base/fatal.h"
#include "base/settings.h"

namespace qs_fuzz {

inline bool is_flag_message(const std::string& err, const std::string& arg,
                            const qs::BuildProfile& profile) {
  static const char* const kMessages[] = {
      qs::kNumberMissing, qs::kDecimalMissing, qs::kDecimalRange,
      qs::kMissingFileName, qs::kMissingHyphen, qs::kReversed, qs::kTooMany,
      qs::kRangeInList};
  const std::string head = "Error in flag `" + arg + "': ";
  if (err.compare(0, head.size(), head) == 0) {
    std::string rest = err.substr(head.size());
    for (const char* m : kMessages)
      if (rest == std::string(m) + "\n") return true;
    const std::string part = "the part `";
    const std::string tail = "' cannot be recognized\n";
    if (rest.size() >= part.size() + tail.size() &&
        rest.compare(0, part.size(), part) == 0 &&
        rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0) {
      std::string garbage = rest.substr(part.size(),
                                        rest.size() - part.size() - tail.size());
      // The unrecognised part is the end of the argument.
      return !garbage.empty() && arg.size() >= garbage.size() &&
             arg.compare(arg.size() - garbage.size(), garbage.size(), garbage) == 0;
    }
    return false;
  }
  std::string usage = std::string(qs::kUnknownFlag) + "\n\n";
  for (const char* line : qs::usage_lines(profile)) usage += line;
  return err == usage;
}

}  // namespace qs_fuzz

#endif
