// Page selection: the -p range and list forms, their accumulation over
// several flags, their messages, and the three predicates.
#include "base/pagesel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/flags.h"
#include "base/settings.h"
#include "plan/wr2upsh.h"
#include "sps/document.h"

#include "test_util.h"

namespace qs {
namespace {

constexpr BuildProfile kProfile{true, false};

// The selection after the given -p flags.
PageSelection after(const std::vector<std::string>& flags) {
  // All flags go into one RunSettings in the order given, so each meets the bounds and list left
  // by those before it. The accumulation cases rely on this. In the death tests the process ends
  // inside do_one_flag, and nothing is returned.
  RunSettings s;
  for (const std::string& f : flags) do_one_flag(s, kProfile, f.c_str());
  return s.selection;
}

// Entries from next_free_singleton on are not part of the selection, so only the used front of the
// array is copied. Order and duplicates are kept, and the cases below compare both.
std::vector<std::int32_t> list_of(const PageSelection& sel) {
  return std::vector<std::int32_t>(
      sel.singleton_list.begin(),
      sel.singleton_list.begin() + sel.next_free_singleton);
}

using testing_util::exactly;

// A list of `n` comma-separated numbers 1..n.
std::string numbers(int n) {
  // A comma goes before every number but the first, so numbers(3) is "1,2,3", ready to follow
  // "-p".
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
  return s;
}

// The flags are applied in order, and the other fields are the whole selection expected after the
// last one.
struct SelectionCase {
  std::vector<std::string> flags;
  std::int32_t first;
  std::int32_t last;
  std::vector<std::int32_t> list;
};

// With no flag the bounds are 0 and 30000. An open end keeps the bound already there, so
// "-p40000-" is accepted with its first bound above its last. A list also moves the first bound to
// its own first number: "-p2-4" then "-p9" gives 9 and 4, without the error that a reversed range
// gets. A number too large for 32 bits is cut to 2147483647.
TEST(PageSelection, Forms) {
  const SelectionCase cases[] = {
      {{}, 0, 30000, {}},
      {{"-p5-10"}, 5, 10, {}},
      {{"-p10-10"}, 10, 10, {}},
      {{"-p5-"}, 5, 30000, {}},
      {{"-p40000-"}, 40000, 30000, {}},
      {{"-p-7"}, 0, 7, {}},
      {{"-p-"}, 0, 30000, {}},
      {{"-p0-2147483647"}, 0, 2147483647, {}},
      {{"-p99999999999-"}, 2147483647, 30000, {}},
      {{"-p5"}, 5, 30000, {5}},
      {{"-p3,8,12"}, 3, 30000, {3, 8, 12}},
      {{"-p4,4,1"}, 4, 30000, {4, 4, 1}},
      // Range forms overwrite the bounds they name; lists accumulate.
      {{"-p5-10", "-p-20"}, 5, 20, {}},
      {{"-p5-10", "-p7-"}, 7, 10, {}},
      {{"-p5-10", "-p-"}, 5, 10, {}},
      {{"-p2-4", "-p9"}, 9, 4, {9}},
      {{"-p3", "-p1,2"}, 1, 30000, {3, 1, 2}},
      {{"-p3", "-p-8"}, 3, 8, {3}},
  };
  for (const SelectionCase& c : cases) {
    PageSelection sel = after(c.flags);
    // The joined flags name the failing case, as all cases share the same three checks.
    std::string name;
    for (const std::string& f : c.flags) name += f + " ";
    EXPECT_EQ(sel.first_logical_page_number, c.first) << name;
    EXPECT_EQ(sel.last_logical_page_number, c.last) << name;
    EXPECT_EQ(list_of(sel), c.list) << name;
  }
  // 32 numbers fit, in one flag or over several.
  PageSelection full = after({"-p" + numbers(32)});
  // This is the limit itself: 32 numbers fill the list, the last at index 31. One more is an
  // error, tested under Messages.
  EXPECT_EQ(full.next_free_singleton, 32);
  EXPECT_EQ(full.singleton_list[31], 32);
  std::vector<std::int32_t> twice;
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= 16; ++i) twice.push_back(i);
  // Two flags of 16 reach the limit together. The second repeats the numbers of the first, and
  // they take up places all the same.
  EXPECT_EQ(list_of(after({"-p" + numbers(16), "-p" + numbers(16)})), twice);
}

// Flags before the last only prepare the state. For example, "-p7" raises the first bound to 7,
// which makes the later "-p-5" a reversed range.
struct ErrorCase {
  std::vector<std::string> flags;  // the last one fails
  std::string message;             // the whole of standard error
};

// GoogleTest runs suites whose names end in DeathTest before the others, so keep the suffix.
TEST(PageSelectionDeathTest, Messages) {
  const std::string n32 = numbers(32);
  const ErrorCase cases[] = {
      {{"-p"}, "Error in flag `-p': number missing\n"},
      {{"-px"}, "Error in flag `-px': number missing\n"},
      {{"-p+5"}, "Error in flag `-p+5': number missing\n"},
      {{"-p1,,2"}, "Error in flag `-p1,,2': number missing\n"},
      {{"-p1,"}, "Error in flag `-p1,': number missing\n"},
      {{"-p5-x"}, "Error in flag `-p5-x': number missing\n"},
      {{"-p--3"}, "Error in flag `-p--3': number missing\n"},
      {{"-p5x"}, "Error in flag `-p5x': missing hyphen after first number\n"},
      {{"-p5 -7"}, "Error in flag `-p5 -7': missing hyphen after first number\n"},
      {{"-p10-5"}, "Error in flag `-p10-5': numbers in the range are reversed\n"},
      {{"-p7", "-p-5"}, "Error in flag `-p-5': numbers in the range are reversed\n"},
      {{"-p5-7x"}, "Error in flag `-p5-7x': the part `x' cannot be recognized\n"},
      {{"-p-7-9"}, "Error in flag `-p-7-9': the part `-9' cannot be recognized\n"},
      {{"-p1-2,3"}, "Error in flag `-p1-2,3': the part `,3' cannot be recognized\n"},
      {{"-p1,2x"}, "Error in flag `-p1,2x': the part `x' cannot be recognized\n"},
      {{"-p1,2 "}, "Error in flag `-p1,2 ': the part ` ' cannot be recognized\n"},
      {{"-p1,2-3"}, "Error in flag `-p1,2-3': page range in page list\n"},
      {{"-p1,2-"}, "Error in flag `-p1,2-': page range in page list\n"},
      {{"-p" + n32 + ",33"},
       "Error in flag `-p" + n32 + ",33': too many page numbers\n"},
      // The count is tested before the number after the comma is read.
      {{"-p" + n32 + ","}, "Error in flag `-p" + n32 + ",': too many page numbers\n"},
      {{"-p" + n32, "-p7"}, "Error in flag `-p7': too many page numbers\n"},
      {{"-p" + numbers(30), "-p1,2,3"},
       "Error in flag `-p1,2,3': too many page numbers\n"},
  };
  for (const ErrorCase& c : cases) {
    // The flags are applied in a child process, so the exit ends only that child and the loop goes
    // on. Both the exit status 1 and the message must match.
    EXPECT_EXIT(after(c.flags), ::testing::ExitedWithCode(1),
                exactly(c.message))
        << c.flags.back();
  }
}

// A document whose pages carry the given logical page numbers.
SPS_doc document_numbered(const std::vector<std::int32_t>& numbers) {
  // The pages get a number but no text, which is enough for the predicates. page_count is a field
  // apart from the vector and has to be set to match it.
  SPS_doc doc;
  for (std::int32_t n : numbers) {
    SPS_page page;
    page.log_page_number = n;
    doc.pages.push_back(std::move(page));
  }
  doc.page_count = static_cast<std::int32_t>(numbers.size());
  return doc;
}

TEST(PageSelection, Predicates) {
  // The labels sit on the edges of the default range: -1 and 30001 are just outside, 0 and 30000
  // just inside. The label 5 occurs twice, so one number must select two indices.
  SPS_doc doc = document_numbered({-1, 0, 5, 30000, 30001, 7, 5});

  PageSelection none = after({});
  EXPECT_EQ(singleton_list_requested(none), 0);
  const int by_default[] = {0, 1, 1, 1, 0, 1, 1};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(index_in_requested_range(none, doc, i), by_default[i]) << i;
  // Indices before and after the seven pages must give 0 without a page being looked up.
  for (int i : {-5, -1, 7, 8, 1000})
    EXPECT_EQ(index_in_requested_range(none, doc, i), 0) << i;

  PageSelection range = after({"-p5-7"});
  const int in_range[] = {0, 0, 1, 0, 0, 1, 1};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(index_in_requested_range(range, doc, i), in_range[i]) << i;

  // Blank positions outside the document are never requested.
  PageSelection all = after({"-p0-2147483647"});
  EXPECT_EQ(index_in_requested_range(all, doc, -1), 0);
  EXPECT_EQ(index_in_requested_range(all, doc, 7), 0);
  EXPECT_EQ(index_in_requested_range(all, doc, 4), 1);

  // The two flags add up to the list 5, 30001, 9. It selects indices 2 and 6 by label 5 and index
  // 4 by label 30001, although 30001 lies above the default last bound: the list is tested without
  // the range. No page has the label 9, which is no error.
  PageSelection list = after({"-p5", "-p30001,9"});
  EXPECT_EQ(singleton_list_requested(list), 1);
  const int in_list[] = {0, 0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(index_in_singleton_list(list, doc, i), in_list[i]) << i;
  EXPECT_EQ(index_in_singleton_list(list, doc, -1), 0);
  EXPECT_EQ(index_in_singleton_list(list, doc, 7), 0);

  // A page numbered NO_PAGE inside the document is not requested either.
  SPS_doc odd = document_numbered({NO_PAGE});
  EXPECT_EQ(index_in_singleton_list(after({"-p1073741824"}), odd, 0), 0);
  EXPECT_EQ(index_in_requested_range(after({"-p0-2147483647"}), odd, 0), 0);
  free_SPS(doc);
  free_SPS(odd);
}

}  // namespace
}  // namespace qs
