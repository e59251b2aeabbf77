/*
 * Turns command-line arguments into fields of RunSettings and prints the usage text and the flag
 * errors. do_one_flag switches on the letter after the dash and passes the text behind it to a
 * parser; the number parsers here return a value or end the program through option_failure.
 * Lengths are stored in inches, whichever unit the build reads. Errors go to standard error after
 * a flush of standard output, while help and version text go to standard output.
 */
#include "run/flags.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "run/fatal.h"
#include "run/pagesel.h"

#ifndef QS_VERSION
#error "QS_VERSION must be defined"
#endif

namespace qs {

namespace {

constexpr const char kNumberMissing[] = "number missing";
constexpr const char kDecimalMissing[] = "decimal number missing";
constexpr const char kDecimalRange[] = "decimal number out of range";
constexpr const char kMissingFileName[] = "missing file name";
constexpr const char kUnknownFlag[] = "Unknown flag";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest decimal floating-point prefix, 0 when it has no digit.
std::size_t decimal_prefix(const char* t) {
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  std::size_t digits = 0;
  while (is_digit(t[i])) ++i, ++digits;
  if (t[i] == '.') {
    ++i;
    while (is_digit(t[i])) ++i, ++digits;
  }
  // A sign or a point alone is not a number.
  if (digits == 0) return 0;
  if (t[i] == 'e' || t[i] == 'E') {
    // The exponent counts only if a digit follows, so j looks ahead and i moves only then: "1.5e-"
    // gives 3, "1.5e-2" gives 6.
    std::size_t j = i + 1;
    if (t[j] == '+' || t[j] == '-') ++j;
    if (is_digit(t[j])) {
      while (is_digit(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

double length_in_inches(double value, const BuildProfile& profile) {
  return profile.millimetres ? value * kInchesPerMillimetre : value;
}

}  // namespace

const char* skip_number(const char* text) {
  while (is_digit(*text)) ++text;
  return text;
}

// Text after the digits is ignored here, so "12-20" gives 12; skip_number finds where the rest
// begins.
std::int32_t checked_atoi(const char* value, const char* arg) {
  if (!is_digit(*value)) option_failure(kNumberMissing, arg);
  std::int64_t n = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  for (const char* p = value; is_digit(*p); ++p) {
    n = n * 10 + (*p - '0');
    // Leaving at the first excess keeps n within 64 bits, since n is at most 2147483647 before
    // each step. The value 3000000000 returns 2147483647.
    if (n > kMax) return static_cast<std::int32_t>(kMax);
  }
  return static_cast<std::int32_t>(n);
}

double checked_atod(const char* value, const char* arg) {
  char c = *value;
  // This looks at the first character only: "abc" and an empty value are refused, while "-" or
  // "+x" passes and becomes 0.0 below.
  if (!(is_digit(c) || c == '+' || c == '-' || c == '.'))
    option_failure(kDecimalMissing, arg);
  std::size_t n = decimal_prefix(value);
  if (n == 0) return 0.0;
  // strtod gets a copy of the accepted prefix, so forms that it knows but this grammar lacks have
  // no effect: "0x10" is read as 0.
  std::string prefix(value, n);
  double d = std::strtod(prefix.c_str(), nullptr);
  // Only overflow, as in "1e999", is refused; for a value too small for a double, whatever strtod
  // returns is accepted.
  if (std::isinf(d)) option_failure(kDecimalRange, arg);
  return d;
}

void do_help_or_version(const BuildProfile& profile, const char* arg) {
  if (std::strcmp(arg, "--help") == 0) {
    for (const char* line : usage_lines(profile)) std::fputs(line, stdout);
  } else if (std::strcmp(arg, "--version") == 0) {
    std::fputs("quirestitch " QS_VERSION "\n", stdout);
  } else {
    return;
  }
  // Reached only after one of the two texts was written; a failed write of it still shows in the
  // exit status.
  exit_success();
}

void do_one_flag(RunSettings& s, const BuildProfile& profile, const char* arg) {
  // The value is attached to the letter, as in "-b4". Flags that take no value leave this pointer
  // unused.
  const char* value = arg + 2;
  sheet_measurements& m = s.measurements;
  switch (arg[1]) {
    case '2': s.d_flag = 0; break;
    case 'd': s.d_flag = 1; break;
    case 'l': s.left_page_upside_down = 1; break;
    case 'r': s.right_page_upside_down = 1; break;
    case 'a': s.empty_pages_after = checked_atoi(value, arg); break;
    case 'b': s.empty_pages_before = checked_atoi(value, arg); break;
    case 's': {
      // A sheet carries four pages, two on each side, so "-s5" stores 20. The product is formed in
      // 64 bits and capped, because 536870912 sheets already give 2147483648 pages.
      std::int64_t pages = std::int64_t{checked_atoi(value, arg)} * 4;
      s.npages_in_signature = static_cast<std::int32_t>(
          pages > std::numeric_limits<std::int32_t>::max()
              ? std::numeric_limits<std::int32_t>::max()
              : pages);
      break;
    }
    case 'g': m.gutter = length_in_inches(checked_atod(value, arg), profile); break;
    case 'h': m.height = length_in_inches(checked_atod(value, arg), profile); break;
    case 'w': m.width = length_in_inches(checked_atod(value, arg), profile); break;
    case 'x': m.shift_x = length_in_inches(checked_atod(value, arg), profile); break;
    case 'y': m.shift_y = length_in_inches(checked_atod(value, arg), profile); break;
    // This is a percentage, so it is stored without the unit conversion of the lengths above.
    case 'm': m.magnification = checked_atod(value, arg); break;
    case 'o':
      if (*value == '\0') option_failure(kMissingFileName, arg);
      s.outname = value;
      break;
    case 'p': set_page_range(s.selection, value, arg); break;
    // Comes back only when the argument is neither "--help" nor "--version", and then falls
    // through to the unknown flag error.
    case '-': do_help_or_version(profile, arg); [[fallthrough]];
    default: usage_failure(profile, kUnknownFlag);
  }
}

// The entries are string literals, so the pointers stay valid for the whole run. The defaults
// named in them are plain text and do not follow a change to the settings.
std::vector<const char*> usage_lines(const BuildProfile& p) {
  std::vector<const char*> u = {
      "Call is: quirestitch -[BCGF] [flags ...] [file | -] ...               with:\n",
      "  -[BCGF]:   action type: Quirestitch (default), Copy, Spinepaste, Crimpleaf\n",
      "\n",
      "  -b<num>:  produces <num> empty pages Before the text (default = 4)\n",
      "  -a<num>:  produces at least <num> empty pages After the text (default = 2)\n",
      "  -p<num1>-<num2>:  signatures containing Pages <num1> until <num2>\n",
      "  -p<num1>[,<num2>...]:  sheets containing Pages <num1>, <num2>, ...\n",
      p.one_file
          ? "  -2 | -d:  writes 2 files `psprint_[12].ps' or one file `psprint.ps' (default)\n"
          : "  -2 | -d:  writes 2 files `psprint_[12].ps' (default) or one file `psprint.ps'\n",
      "  -l | -r:  print Left or Right page upside down; good for landscape mode\n",
      "  -s<num>:  makes signatures of at most <num> Sheets each (default = 5)\n",
      "\n",
  };
  if (p.millimetres) {
    u.push_back("  -w<dec>:  paper Width in millimeters (default = 210.2 (A4))\n");
    u.push_back("  -h<dec>:  paper Height in millimeters (default = 297.3 (A4))\n");
  } else {
    u.push_back("  -w<dec>:  paper Width in inches (default = 8.5 (Letter))\n");
    u.push_back("  -h<dec>:  paper Height in inches (default = 11.0 (Letter))\n");
  }
  u.push_back("  -m<dec>:  Magnification adjustment in percents (default = 0.0%)\n");
  if (p.millimetres) {
    u.push_back("  -g<dec>:  increase of Gutter width, in millimeters (default = 0.0)\n");
    u.push_back("  -x<dec>:  position adjustment to the right, in millimeters (default = 0.0)\n");
    u.push_back("  -y<dec>:  position adjustment upwards, in millimeters (default = 0.0)\n");
  } else {
    u.push_back("  -g<dec>:  increase of Gutter width, in inches (default = 0.0)\n");
    u.push_back("  -x<dec>:  position adjustment to the right, in inches (default = 0.0)\n");
    u.push_back("  -y<dec>:  position adjustment upwards, in inches (default = 0.0)\n");
  }
  u.push_back("\n");
  u.push_back("    `[file|-] ...' must be PostScript files; `-' means standard input.\n");
  u.push_back("\n");
  if (p.one_file) {
    u.push_back("`quirestitch' produces one PostScript file, `psprint.ps'.\n");
  } else {
    u.push_back("`quirestitch' produces two PostScript files, `psprint_1.ps' and `psprint_2.ps'.\n");
    u.push_back("First print `psprint_1.ps', then `psprint_2.ps' on the other side of the paper.\n");
  }
  return u;
}

void report_usage(const BuildProfile& profile, const char* message) {
  // Flushing first keeps earlier output ahead of the message when both streams go to the same
  // place.
  std::fflush(stdout);
  if (message != nullptr) std::fprintf(stderr, "%s\n\n", message);
  // The line is an argument and not the format, because the usage text contains percent signs of
  // its own.
  for (const char* line : usage_lines(profile)) std::fprintf(stderr, "%s", line);
}

void usage_failure(const BuildProfile& profile, const char* message) {
  report_usage(profile, message);
  exit_failure();
}

void report_option_error(const char* message, const char* arg) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error in flag `%s': %s\n", arg, message);
}

void report_garbage(const char* rest, const char* arg) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error in flag `%s': the part `%s' cannot be recognized\n",
               arg, rest);
}

// The number parsers count on this not returning: they go straight on to use the value they have
// just refused.
void option_failure(const char* message, const char* arg) {
  report_option_error(message, arg);
  exit_failure();
}

}  // namespace qs
