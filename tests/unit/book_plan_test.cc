// The plan's text of a worked example: a 41-page thesis bound by the A4
// two-file build with two sheets to a signature. 49 positions make 13
// sheets in 7 signatures of 2, 2, 2, 1, 2, 2 and 2 sheets; the pages of
// each sheet below are worked out by hand from the signatures' folds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/settings.h"
#include "plan/actions.h"
#include "plan/wr2upsh.h"
#include "preview/book_plan.h"

#include "page_order.h"
#include "test_util.h"

namespace qs {
namespace {

struct SheetRow {
  const char* head;   // signature, place from the outside
  const char* first;  // psprint_1's side: the outside of the signature
  const char* back;   // psprint_2's side: its inside
};

constexpr SheetRow kThesis[] = {
    {"signature 1, sheet 2 of 2", "2 -", "- 1"},
    {"signature 1, sheet 1 of 2", "4 -", "- 3"},
    {"signature 2, sheet 2 of 2", "10 7", "8 9"},
    {"signature 2, sheet 1 of 2", "12 5", "6 11"},
    {"signature 3, sheet 2 of 2", "18 15", "16 17"},
    {"signature 3, sheet 1 of 2", "20 13", "14 19"},
    {"signature 4, sheet 1 of 1", "24 21", "22 23"},
    {"signature 5, sheet 2 of 2", "30 27", "28 29"},
    {"signature 5, sheet 1 of 2", "32 25", "26 31"},
    {"signature 6, sheet 2 of 2", "38 35", "36 37"},
    {"signature 6, sheet 1 of 2", "40 33", "34 39"},
    {"signature 7, sheet 2 of 2", "- -", "- -"},
    {"signature 7, sheet 1 of 2", "- 41", "- -"},
};

std::string expected_thesis_plan() {
  std::string t =
      "Plan of the book, nothing written: 7 signatures, requiring 13 sheets of paper.\n"
      "Pages are numbered by their place in the input, 1 to 41; - is a blank page.\n"
      "Print psprint_1.ps first, then psprint_2.ps on the other side of the same sheets.\n";
  int k = 0;
  for (const SheetRow& r : kThesis) {
    const std::string n = std::to_string(++k);
    t += "\nSheet " + n + " (" + r.head + " from the outside)\n";
    t += "  first side (psprint_1.ps, side " + n + "): " + r.first + "\n";
    t += "  back side (psprint_2.ps, side " + n + "): " + r.back + "\n";
  }
  t += "\nTo put it together:\n";
  const char* signatures[] = {"1", "2", "3", nullptr, "5", "6", "7"};
  for (int s = 0; s < 7; ++s) {
    if (signatures[s] == nullptr) {
      t += "Signature 4: fold sheet 7 with its back side inside.\n";
      continue;
    }
    const int first = s < 3 ? 2 * s + 1 : 2 * s;
    t += std::string("Signature ") + signatures[s] + ": sheets " + std::to_string(first) +
         " to " + std::to_string(first + 1) + ", sheet " + std::to_string(first) +
         " innermost and each around the one before it; fold them together, their "
         "back sides inside.\n";
  }
  return t + "Stack the folded signatures in order, the first on top, and bind them at "
             "the fold.\n";
}

TEST(BookPlan, WorkedExampleOfABoundThesis) {
  RunSettings s = initial_settings(testing_util::kA4Duo);
  s.progtype = 'B';
  ASSERT_EQ(apply_action_defaults(s), 1);
  apply_build_defaults(s, testing_util::kA4Duo);
  s.npages_in_signature = 8;  // -s2
  const SPS_doc doc = oracle::doc_of(41);
  PlanRecorder recorder(s, 'B');
  PlanContext context{s, doc, recorder};
  std::int64_t signatures = 0;
  const std::int64_t sheets = find_action('B')->plan(context, signatures);
  recorder.finish();
  EXPECT_EQ(sheets, 13);
  EXPECT_EQ(signatures, 7);
  PlanFacts facts = plan_facts(s, 'B', doc, "psprint_2.ps", "psprint_1.ps");
  facts.sheets = sheets;
  facts.signatures = signatures;
  EXPECT_EQ(plan_text(facts, recorder.sheets(false)), expected_thesis_plan());
}

}  // namespace
}  // namespace qs
