/*
 * Turns command-line flags into changes of the run settings, and holds the text shown for a wrong
 * call. An argument comes in through do_flag_at or do_one_flag, which send the double-dash form to
 * do_long_option and the rest to apply_flag. Several long options come back to apply_flag with
 * their letter, so both spellings share one reading of the number and one conversion of the unit.
 * Lengths are stored in inches whatever unit the build reads.
 */
#include "app/flags.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "app/long_options.h"
#include "app/outfiles.h"
#include "base/fatal.h"
#include "base/numbers.h"
#include "base/pagesel.h"

#ifndef QS_VERSION
#error "QS_VERSION must be defined"
#endif

namespace qs {

namespace {

// Converts only what the user typed. Calling it on a length already stored would scale it a second
// time in a millimetre build.
double length_in_inches(double value, const BuildProfile& profile) {
  return profile.millimetres ? value * kInchesPerMillimetre : value;
}

}  // namespace

// Compares the whole argument, so a caller may pass it an argument of another kind and go on when
// it returns. The handlers of --help and --version call it with fixed strings and never get
// control back.
void do_help_or_version(const BuildProfile& profile, const char* arg) {
  if (std::strcmp(arg, "--help") == 0) {
    std::fputs(help_text(profile).c_str(), stdout);
  } else if (std::strcmp(arg, "--version") == 0) {
    std::fputs("quirestitch " QS_VERSION "\n", stdout);
  } else {
    return;
  }
  close_standard_output();
  exit_success();
}

void do_one_flag(RunSettings& s, const BuildProfile& profile, const char* arg) {
  // A bare "--" fails the test on arg[2] and goes on as the letter '-', which has no case in
  // apply_flag and so ends as an unknown flag.
  if (arg[1] == '-' && arg[2] != '\0') {
    do_long_option(s, profile, arg, nullptr);
    return;
  }
  apply_flag(s, profile, arg[1], arg + 2, arg);
}

// The caller has to advance by the result: "--pages 1-4" returns 2, while "--pages=1-4" and
// "-p1-4" return 1. For the last argument the next one is null, which do_long_option reports if a
// value is needed.
std::size_t do_flag_at(RunSettings& s, const BuildProfile& profile,
                       const std::vector<std::string>& args, std::size_t i) {
  const char* arg = args[i].c_str();
  if (arg[0] == '-' && arg[1] == '-' && arg[2] != '\0')
    return do_long_option(s, profile, arg,
                          i + 1 < args.size() ? args[i + 1].c_str() : nullptr);
  do_one_flag(s, profile, arg);
  return 1;
}

// The switches 2, d, l and r never look at `value`, but the other letters do, so it must be a
// string and not null; an empty one is allowed.
void apply_flag(RunSettings& s, const BuildProfile& profile, char letter,
                const char* value, const char* arg) {
  sheet_measurements& m = s.measurements;
  switch (letter) {
    case '2': s.d_flag = 0; break;
    case 'd': s.d_flag = 1; break;
    case 'l': s.left_page_upside_down = 1; break;
    case 'r': s.right_page_upside_down = 1; break;
    case 'a': s.empty_pages_after = checked_atoi(value, arg); break;
    case 'b': s.empty_pages_before = checked_atoi(value, arg); break;
    case 's': {
      // The flag counts sheets and the setting counts pages, four to a sheet: -s5 stores 20. The
      // product is formed in 64 bits because it can pass the 32-bit range: -s600000000 gives
      // 2400000000 and is stored as 2147483647.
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
    // A percentage, so it skips the unit conversion of the lengths above.
    case 'm': m.magnification = checked_atod(value, arg); break;
    case 'o':
      if (*value == '\0') option_failure(kMissingFileName, arg);
      s.outname = value;
      break;
    case 'p': set_page_range(s.selection, value, arg); break;
    default: usage_failure(usage_lines(profile), kUnknownFlag);
  }
}

// The entries are string literals, so the pointers stay good after the return. The defaults quoted
// here are plain text: a changed default has to be changed here by hand.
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

}  // namespace qs
