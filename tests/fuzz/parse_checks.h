// What a flag or page-selection argument may leave on stderr when it ends
// the run: one of the flag messages, or the usage text.
#ifndef QS_FUZZ_PARSE_CHECKS_H
#define QS_FUZZ_PARSE_CHECKS_H

#include <string>
#include <vector>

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

// A long option's message: the option as given (with the argument after it
// when that was its value, or its name alone when it is unknown), then a
// reason of the flags or of the options.
inline bool is_option_message(const std::string& err, const std::string& arg,
                              const std::string* next) {
  static const char* const kReasons[] = {
      qs::kNumberMissing, qs::kDecimalMissing, qs::kDecimalRange,
      qs::kMissingFileName, qs::kMissingHyphen, qs::kReversed, qs::kTooMany,
      qs::kRangeInList, qs::kUnknownOption, qs::kValueMissing, qs::kNoValueTaken,
      qs::kFlipValues, qs::kSecondPassValues, qs::kTestSheetValues,
      qs::kPaperValues, qs::kPairValues, qs::kLengthValue, qs::kCountValue,
      qs::kSewStationsValue, qs::kPlanFileName, qs::kSignedLengthValue,
      qs::kPercentValue};
  const std::string tail = "; see `--help'\n";
  for (const std::string& shown :
       {arg, arg.substr(0, arg.find('=')), next ? arg + " " + *next : arg}) {
    const std::string head = "Error in option `" + shown + "': ";
    if (err.size() < head.size() + tail.size() || err.compare(0, head.size(), head) != 0 ||
        err.compare(err.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string reason =
        err.substr(head.size(), err.size() - head.size() - tail.size());
    for (const char* r : kReasons)
      if (reason == r) return true;
    const auto framed = [&reason](const std::string& open, const std::string& close) {
      return reason.size() >= open.size() + close.size() &&
             reason.compare(0, open.size(), open) == 0 &&
             reason.compare(reason.size() - close.size(), close.size(), close) == 0;
    };
    if (framed("the part `", "' cannot be recognized") ||
        framed("unknown mark `", "' (marks: fold, cut, sew, collate)"))
      return true;
  }
  return false;
}

}  // namespace qs_fuzz

#endif
