// Flags: their effect on the run settings, the two number grammars, the
// usage texts and the flag error messages.
#include "app/flags.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/numbers.h"
#include "base/settings.h"
#include "plan/actions.h"

#include "test_util.h"

namespace qs {
namespace {

using testing_util::kA4Duo;
using testing_util::kA4Solo;
using testing_util::kLetterDuo;
using testing_util::kLetterSolo;

// The settings of action B in a build after the given flags.
RunSettings after(const std::vector<const char*>& flags,
                  const BuildProfile& profile = kA4Duo) {
  // Flags have to come after the defaults, which would otherwise overwrite them. progtype is set
  // first because apply_action_defaults gets only the settings and can learn the action from
  // nothing else.
  RunSettings s = initial_settings(profile);
  s.progtype = 'B';
  apply_action_defaults(s);
  apply_build_defaults(s, profile);
  // Applied in the order given, so tests can check which of two flags wins.
  for (const char* f : flags) do_one_flag(s, profile, f);
  return s;
}

using testing_util::exactly;

// Reads the whole file in binary mode, so line ends are compared as stored. A file that cannot be
// opened gives "", not an error.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QS_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pointer to member lets one table check different settings with one loop.
struct IntCase {
  const char* flag;
  int RunSettings::*field;
  int expected;
};

// Digits are read up to the first other byte, so -a3x is 3, and values too large become INT_MAX.
// -s counts sheets and stores four pages for each: -s3 gives 12, and 536870911 * 4 = 2147483644
// still fits, but 536870912 * 4 is one more than INT_MAX and is limited to it.
TEST(Flags, IntegerSettings) {
  const IntCase cases[] = {
      {"-a3", &RunSettings::empty_pages_after, 3},
      {"-a3x", &RunSettings::empty_pages_after, 3},
      {"-a0", &RunSettings::empty_pages_after, 0},
      {"-a007", &RunSettings::empty_pages_after, 7},
      {"-b7", &RunSettings::empty_pages_before, 7},
      {"-b2147483647", &RunSettings::empty_pages_before, INT_MAX},
      {"-b2147483648", &RunSettings::empty_pages_before, INT_MAX},
      {"-b99999999999999999999999999", &RunSettings::empty_pages_before, INT_MAX},
      {"-s0", &RunSettings::npages_in_signature, 0},
      {"-s3", &RunSettings::npages_in_signature, 12},
      {"-s2x", &RunSettings::npages_in_signature, 8},
      {"-s536870911", &RunSettings::npages_in_signature, 2147483644},
      {"-s536870912", &RunSettings::npages_in_signature, INT_MAX},
      {"-s99999999999", &RunSettings::npages_in_signature, INT_MAX},
      {"-d", &RunSettings::d_flag, 1},
      {"-dfoo", &RunSettings::d_flag, 1},
      {"-l", &RunSettings::left_page_upside_down, 1},
      {"-left", &RunSettings::left_page_upside_down, 1},
      {"-r", &RunSettings::right_page_upside_down, 1},
      {"-r5", &RunSettings::right_page_upside_down, 1},
  };
  for (const IntCase& c : cases) {
    // Fresh settings for each case, so no flag can hide the effect of another.
    RunSettings s = after({c.flag});
    EXPECT_EQ(s.*c.field, c.expected) << c.flag;
  }
  // Flags without a value touch nothing else.
  RunSettings l = after({"-l"});
  EXPECT_EQ(l.right_page_upside_down, 0);
  EXPECT_EQ(l.d_flag, 0);
}

// The solo profiles start with d_flag at 1 and the duo ones at 0. -2 clears it and -d sets it,
// whatever the start, so with both given the later one decides.
TEST(Flags, OutputModeFlags) {
  EXPECT_EQ(after({}, kA4Solo).d_flag, 1);
  EXPECT_EQ(after({"-2"}, kA4Solo).d_flag, 0);
  EXPECT_EQ(after({"-2x"}, kLetterSolo).d_flag, 0);
  EXPECT_EQ(after({}, kLetterDuo).d_flag, 0);
  EXPECT_EQ(after({"-d", "-2"}, kA4Duo).d_flag, 0);
  EXPECT_EQ(after({"-2", "-d"}, kA4Solo).d_flag, 1);
}

TEST(Flags, LaterFlagOverwrites) {
  // The letter profile stores widths unscaled, so 20.0 is the plain second value; adding the two
  // would give 30.
  RunSettings s = after({"-a3", "-a9", "-w10", "-w20"}, kLetterDuo);
  EXPECT_EQ(s.empty_pages_after, 9);
  EXPECT_EQ(s.measurements.width, 20.0);
}

// The profile is part of the case because it decides whether the number is converted before it is
// stored.
struct DecimalCase {
  const char* flag;
  const BuildProfile* profile;
  double sheet_measurements::*field;
  double expected;
};

// Under the A4 profiles lengths are multiplied by 0.03937007874015748, so -w100 is stored as
// 3.937007874015748, while the letter profiles keep 100. Text after the number does not choose the
// unit: -w210mm is still 210 under letter. Hexadecimal is not read either, so -w0x10 stops after
// the 0.
TEST(Flags, DecimalSettings) {
  using M = sheet_measurements;
  const DecimalCase cases[] = {
      {"-w-10", &kA4Duo, &M::width, -0.39370078740157477},
      {"-w.5", &kA4Duo, &M::width, 0.01968503937007874},
      {"-w100", &kA4Solo, &M::width, 3.937007874015748},
      {"-w-10", &kLetterDuo, &M::width, -10.0},
      {"-w.5", &kLetterSolo, &M::width, 0.5},
      {"-w100", &kLetterDuo, &M::width, 100.0},
      {"-w210mm", &kLetterDuo, &M::width, 210.0},
      {"-w210mm", &kA4Duo, &M::width, 210 * 0.03937007874015748},
      {"-h297", &kA4Duo, &M::height, 297 * 0.03937007874015748},
      {"-h11.5", &kLetterDuo, &M::height, 11.5},
      {"-g5", &kA4Duo, &M::gutter, 5 * 0.03937007874015748},
      {"-g0.25", &kLetterSolo, &M::gutter, 0.25},
      {"-x-3", &kA4Solo, &M::shift_x, -3 * 0.03937007874015748},
      {"-x+2", &kLetterDuo, &M::shift_x, 2.0},
      {"-y7.5", &kA4Duo, &M::shift_y, 7.5 * 0.03937007874015748},
      {"-y-1", &kLetterDuo, &M::shift_y, -1.0},
      // The magnification is a percentage in every build.
      {"-m10", &kA4Duo, &M::magnification, 10.0},
      {"-m10", &kLetterSolo, &M::magnification, 10.0},
      {"-m-100", &kA4Solo, &M::magnification, -100.0},
      {"-m2.5", &kA4Duo, &M::magnification, 2.5},
      // Only the longest decimal prefix counts.
      {"-w.", &kLetterDuo, &M::width, 0.0},
      {"-w-", &kLetterDuo, &M::width, 0.0},
      {"-w+", &kLetterDuo, &M::width, 0.0},
      {"-w.e5", &kLetterDuo, &M::width, 0.0},
      {"-w-inf", &kLetterDuo, &M::width, 0.0},
      {"-w+infinity", &kLetterDuo, &M::width, 0.0},
      {"-w-nan", &kLetterDuo, &M::width, 0.0},
      {"-w0x10", &kLetterDuo, &M::width, 0.0},
      {"-w1.5.3", &kLetterDuo, &M::width, 1.5},
      {"-w1e3", &kLetterDuo, &M::width, 1000.0},
      {"-w1E+2", &kLetterDuo, &M::width, 100.0},
      {"-w2.5e-1", &kLetterDuo, &M::width, 0.25},
      {"-w12e3x", &kLetterDuo, &M::width, 12000.0},
      {"-w1e", &kLetterDuo, &M::width, 1.0},
      {"-w1e+", &kLetterDuo, &M::width, 1.0},
      {"-w3.e1", &kLetterDuo, &M::width, 30.0},
      {"-m-.5", &kA4Duo, &M::magnification, -0.5},
      // Underflow is no error: the tiny or zero value is stored.
      {"-w1e-400", &kLetterDuo, &M::width, 0.0},
      {"-m4.9e-324", &kA4Duo, &M::magnification, 4.9e-324},
      {"-w1e308", &kLetterDuo, &M::width, 1e308},
  };
  for (const DecimalCase& c : cases) {
    RunSettings s = after({c.flag}, *c.profile);
    // An exact comparison of doubles, with no tolerance. Another way of converting, such as
    // dividing by 25.4, could change the last bit and fail here.
    EXPECT_EQ(s.measurements.*c.field, c.expected)
        << c.flag << (c.profile->millimetres ? " (mm)" : " (in)");
  }
}

// The defaults must survive a flag for another measurement; the width is compared with
// a4_default_width() and the height with its full stored value.
TEST(Flags, DecimalFlagLeavesOtherMeasurements) {
  RunSettings s = after({"-g4"}, kA4Duo);
  EXPECT_EQ(s.measurements.width, a4_default_width());
  EXPECT_EQ(s.measurements.height, 11.704724409448819);
  EXPECT_EQ(s.measurements.magnification, 0.0);
  EXPECT_EQ(s.measurements.shift_x, 0.0);
  EXPECT_EQ(s.measurements.shift_y, 0.0);
}

// All that follows -o is the name, unchanged, including a slash or a single "-".
TEST(Flags, OutName) {
  EXPECT_EQ(after({}).outname, "psprint");
  EXPECT_EQ(after({"-ofoo"}).outname, "foo");
  EXPECT_EQ(after({"-oout/book.ps"}).outname, "out/book.ps");
  EXPECT_EQ(after({"-o-"}).outname, "-");
}

// Only digits are skipped. A sign or a point stops it at once, so "+1" gives 0 and "1.5" gives 1.
TEST(Flags, SkipNumber) {
  const struct {
    const char* text;
    std::size_t skipped;
  } cases[] = {{"", 0}, {"123", 3}, {"12ab", 2}, {"+1", 0}, {"-1", 0},
               {"1.5", 1}, {"007,", 3}, {"x9", 0}};
  // The function returns a pointer into the same string, so the difference is the number of bytes
  // skipped.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<std::size_t>(skip_number(c.text) - c.text), c.skipped)
        << c.text;
}

// Conversion stops at the first byte that is no digit, so "42,7" gives 42. The value decides about
// the limit and not the length: ten times INT_MAX is limited, while a long row of zeros before 12
// is not.
TEST(Flags, CheckedAtoi) {
  EXPECT_EQ(checked_atoi("0", "-a0"), 0);
  EXPECT_EQ(checked_atoi("42,7", "-p42,7"), 42);
  EXPECT_EQ(checked_atoi("2147483646", "-a"), 2147483646);
  EXPECT_EQ(checked_atoi("21474836470", "-a"), INT_MAX);
  EXPECT_EQ(checked_atoi("0000000000000000000000000000012", "-a"), 12);
}

struct MessageCase {
  const char* flag;
  const char* message;
};

// -a, -b and -s need a digit at once, so -a+5 is an error although -x+2 is accepted. For decimals
// the first byte decides: -winf is refused, while -w-inf starts with a sign and reads as 0. A
// decimal that is too large is an error, unlike the whole numbers, which are limited.
TEST(FlagsDeathTest, ValueErrors) {
  const MessageCase cases[] = {
      {"-a", "number missing"},
      {"-a-5", "number missing"},
      {"-a+5", "number missing"},
      {"-ax", "number missing"},
      {"-b", "number missing"},
      {"-b 3", "number missing"},
      {"-s", "number missing"},
      {"-s-1", "number missing"},
      {"-w", "decimal number missing"},
      {"-wx", "decimal number missing"},
      {"-winf", "decimal number missing"},
      {"-wnan", "decimal number missing"},
      {"-h", "decimal number missing"},
      {"-m", "decimal number missing"},
      {"-m%5", "decimal number missing"},
      {"-g,5", "decimal number missing"},
      {"-xe5", "decimal number missing"},
      {"-y mm", "decimal number missing"},
      {"-w1e400", "decimal number out of range"},
      {"-m-1e309", "decimal number out of range"},
      {"-x1e99999999999999999999", "decimal number out of range"},
      {"-o", "missing file name"},
  };
  for (const MessageCase& c : cases) {
    RunSettings s = after({});
    std::string expected = std::string("Error in flag `") + c.flag + "': " +
                           c.message + "\n";
    // EXPECT_EXIT runs the statement in a child process and matches what that writes to stderr, so
    // the exit does not end the test program.
    EXPECT_EXIT(do_one_flag(s, kA4Duo, c.flag), ::testing::ExitedWithCode(1),
                exactly(expected))
        << c.flag;
  }
}

// Letters are told apart by case: -A, -B, -O and -S are unknown though -a, -b, -o and -s exist.
// The 14 flags under four profiles make 56 child processes.
TEST(FlagsDeathTest, UnknownFlagPrintsUsage) {
  const char* flags[] = {"-q", "-B", "-C", "-c", "-1", "-3", "--", "-A",
                         "-P", "-O", "-S", "-e", "-n", "- "};
  const struct {
    const BuildProfile* profile;
    const char* fixture;
  } builds[] = {{&kA4Duo, "usage-a4-duo.txt"},
                {&kA4Solo, "usage-a4-solo.txt"},
                {&kLetterDuo, "usage-letter-duo.txt"},
                {&kLetterSolo, "usage-letter-solo.txt"}};
  for (const auto& b : builds) {
    std::string usage = fixture(b.fixture);
    // A missing fixture reads as "", so without this stop the comparisons below would fail with a
    // less clear message.
    ASSERT_FALSE(usage.empty()) << b.fixture;
    for (const char* f : flags) {
      RunSettings s = after({}, *b.profile);
      EXPECT_EXIT(do_one_flag(s, *b.profile, f), ::testing::ExitedWithCode(1),
                  exactly("Unknown flag\n\n" + usage))
          << f << " " << b.fixture;
    }
  }
}

// The duo texts have one line more than the solo ones.
TEST(Flags, UsageLinesMatchFixtures) {
  const struct {
    const BuildProfile* profile;
    const char* fixture;
    std::size_t lines;
  } builds[] = {{&kA4Duo, "usage-a4-duo.txt", 22},
                {&kA4Solo, "usage-a4-solo.txt", 21},
                {&kLetterDuo, "usage-letter-duo.txt", 22},
                {&kLetterSolo, "usage-letter-solo.txt", 21}};
  for (const auto& b : builds) {
    std::vector<const char*> lines = usage_lines(*b.profile);
    EXPECT_EQ(lines.size(), b.lines) << b.fixture;
    std::string joined;
    for (const char* l : lines) {
      std::string line(l);
      EXPECT_FALSE(line.empty());
      EXPECT_EQ(line.back(), '\n');
      // find gives the first LF, so its being at the last place shows that an entry is exactly one
      // line. Joined without separators, the entries must then equal the fixture.
      EXPECT_EQ(line.find('\n'), line.size() - 1);
      joined += line;
    }
    EXPECT_EQ(joined, fixture(b.fixture)) << b.fixture;
  }
}

TEST(FlagsDeathTest, ReportUsageWithoutMessage) {
  // With a null message the usage text comes alone, without the blank line that follows a message
  // in the second check.
  EXPECT_EXIT(usage_failure(usage_lines(kLetterSolo), nullptr), ::testing::ExitedWithCode(1),
              exactly(fixture("usage-letter-solo.txt")));
  EXPECT_EXIT(usage_failure(usage_lines(kA4Duo), kNoFiles),
              ::testing::ExitedWithCode(1),
              exactly("There are no files to process\n\n" +
                      fixture("usage-a4-duo.txt")));
}

}  // namespace
}  // namespace qs
