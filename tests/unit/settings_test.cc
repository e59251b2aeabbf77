// The run settings: values at start, action defaults, build defaults, and the
// choice of the action.
#include "base/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/quirestitch.h"
#include "plan/actions.h"

#include "test_util.h"

namespace qs {
namespace {

using testing_util::kA4Duo;
using testing_util::kA4Solo;
using testing_util::kLetterDuo;
using testing_util::kLetterSolo;

// The paper size comes from apply_build_defaults, and the Duo and Solo builds of one paper must
// get the same one. Comparisons are exact, so a change in how the width is computed that alters
// only the last bits fails here.
TEST(Settings, PaperOfTheBuild) {
  // The A4 width is exact to the last bit, not merely close.
  EXPECT_EQ(a4_default_width(), 8.276490001840969);
  // Doubles between 8 and 16 lie about 1.8e-15 apart, so this literal, 2e-15 lower, is a near
  // neighbour. EXPECT_DOUBLE_EQ, which tolerates 4 such steps, could not tell the two apart.
  EXPECT_NE(a4_default_width(), 8.276490001840967);
  for (const BuildProfile& p : {kA4Duo, kA4Solo}) {
    RunSettings s = initial_settings(p);
    apply_build_defaults(s, p);
    EXPECT_EQ(s.measurements.width, 8.276490001840969);
    EXPECT_EQ(s.measurements.height, 11.704724409448819);
    // The build defaults set the paper only; these stay at zero.
    EXPECT_EQ(s.measurements.magnification, 0.0);
    EXPECT_EQ(s.measurements.gutter, 0.0);
    EXPECT_EQ(s.measurements.shift_x, 0.0);
    EXPECT_EQ(s.measurements.shift_y, 0.0);
  }
  for (const BuildProfile& p : {kLetterDuo, kLetterSolo}) {
    RunSettings s = initial_settings(p);
    apply_build_defaults(s, p);
    EXPECT_EQ(s.measurements.width, 8.5);
    EXPECT_EQ(s.measurements.height, 11.0);
  }
}

// d_flag follows the second member of the profile, 0 for Duo and 1 for Solo, whatever the paper.
TEST(Settings, ValuesAtStart) {
  EXPECT_EQ(initial_settings(kA4Duo).d_flag, 0);
  EXPECT_EQ(initial_settings(kLetterDuo).d_flag, 0);
  EXPECT_EQ(initial_settings(kA4Solo).d_flag, 1);
  EXPECT_EQ(initial_settings(kLetterSolo).d_flag, 1);
  RunSettings s = initial_settings(kA4Duo);
  EXPECT_EQ(s.empty_pages_before, 0);
  EXPECT_EQ(s.empty_pages_after, 0);
  EXPECT_EQ(s.npages_in_signature, 0);
  EXPECT_EQ(s.left_page_upside_down, 0);
  EXPECT_EQ(s.right_page_upside_down, 0);
  // No paper size yet, even though the profile is known: it stays zero until apply_build_defaults
  // runs.
  EXPECT_EQ(s.measurements.width, 0.0);
  EXPECT_EQ(s.outname, "psprint");
  EXPECT_EQ(s.selection.first_logical_page_number, 0);
  EXPECT_EQ(s.selection.last_logical_page_number, 30000);
  EXPECT_EQ(s.selection.next_free_singleton, 0);
}

// An action that is not accepted returns 0 and leaves the three counts at zero. Case matters: 'B'
// gives 4, 4 and 20, while 'b' is refused.
TEST(Settings, ActionDefaults) {
  const struct {
    char action;
    int ok, before, after, signature;
  } cases[] = {
      {'B', 1, 4, 4, 20}, {'C', 1, 0, 0, 0}, {'F', 1, 0, 0, 0},
      {'G', 1, 0, 0, 0},  {'A', 0, 0, 0, 0}, {' ', 0, 0, 0, 0},
      {'b', 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Fresh settings for each row, so the counts set by 'B' cannot leak into the rows after it.
    RunSettings s = initial_settings(kA4Duo);
    s.progtype = c.action;
    EXPECT_EQ(apply_action_defaults(s), c.ok) << c.action;
    EXPECT_EQ(s.empty_pages_before, c.before) << c.action;
    EXPECT_EQ(s.empty_pages_after, c.after) << c.action;
    EXPECT_EQ(s.npages_in_signature, c.signature) << c.action;
  }
}

// A dash and a capital letter win over the program name and are consumed; what follows the letter
// is ignored, so "-Cxyz" gives 'C'. Otherwise the name's first character decides, in upper case,
// or a space if it is no ASCII letter. The choice does not validate: "-A" is consumed although
// apply_action_defaults refuses 'A'.
TEST(Settings, ActionFromFirstArgumentOrName) {
  const struct {
    const char* progname;
    const char* first_arg;  // nullptr: no arguments
    char action;
    bool consumed;
  } cases[] = {
      {"gluer", nullptr, 'G', false},  {"Gluer", "x.ps", 'G', false},
      {"crimp", nullptr, 'C', false},  {"C", nullptr, 'C', false},
      {"folder", nullptr, 'F', false}, {"FOLDER", nullptr, 'F', false},
      {"book", nullptr, 'B', false},   {"Book.exe", nullptr, 'B', false},
      {"quirestitch", nullptr, 'Q', false},
      {"2up", nullptr, ' ', false},    {"", nullptr, ' ', false},
      {"_x", nullptr, ' ', false},     {"\xe9", nullptr, ' ', false},
      {"quirestitch", "-C", 'C', true},
      {"book", "-Cxyz", 'C', true},
      {"book", "-A", 'A', true},
      {"book", "-Z", 'Z', true},
      {"book", "-c", 'B', false},
      {"quirestitch", "-c", 'Q', false},
      {"folder", "-", 'F', false},
      {"folder", "-1", 'F', false},
      {"folder", "C", 'F', false},
      {"folder", "--C", 'F', false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so select_action must write it in both
    // outcomes to pass.
    bool consumed = !c.consumed;
    EXPECT_EQ(select_action(c.progname, c.first_arg, consumed), c.action)
        << c.progname << ' ' << (c.first_arg ? c.first_arg : "(none)");
    EXPECT_EQ(consumed, c.consumed) << c.progname;
  }
}

}  // namespace
}  // namespace qs
