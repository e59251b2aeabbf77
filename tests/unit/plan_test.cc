// The page orders of the planners: the sheets of the folder, glued and bound
// books and the pairs of the copy action, recorded instead of written.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "plan/actions.h"
#include "plan/sheet_writer.h"
#include "plan/wr2upsh.h"
#include "plan/wrbound.h"
#include "plan/wrcopy.h"
#include "plan/wrstack.h"
#include "base/pagesel.h"
#include "base/settings.h"
#include "sps/document.h"

#include "page_order.h"

namespace qs {
namespace {

constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

using oracle::Book;
using oracle::doc_of;
using oracle::Pairs;
using oracle::plain_bound_book;
using oracle::plain_copy;
using oracle::plain_stack;
using oracle::Sheets;

// A sheet writer that records: a front side starts a sheet (or a pair), the
// back side completes it. Every sheet must be written front, then back.
class RecordingWriter : public SheetWriter {
 public:
  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override {
    if (stream == Stream::kFront) {
      sheets.push_back({left, right, kNone, kNone});
      infos.push_back(info);
    } else {
      ASSERT_FALSE(sheets.empty());
      ASSERT_EQ(sheets.back()[2], kNone) << "a back side without its front";
      sheets.back()[2] = left;
      sheets.back()[3] = right;
    }
  }
  void put_copied_page(Stream stream, std::int64_t index) override {
    if (stream == Stream::kFront) {
      pairs.push_back({index, kNone});
    } else {
      ASSERT_FALSE(pairs.empty());
      ASSERT_EQ(pairs.back().second, kNone) << "a back page without its front";
      pairs.back().second = index;
    }
  }
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  std::vector<SideInfo> infos;  // of each sheet's front side
  Sheets sheets;
  Pairs pairs;
};

// The planning context of a run with a recording writer.
struct Recorder {
  Recorder(const RunSettings& s, const SPS_doc& d) : context{s, d, writer} {}
  RecordingWriter writer;
  PlanContext context;
};

RunSettings settings_of(char action) {
  RunSettings s;
  s.progtype = action;
  EXPECT_EQ(apply_action_defaults(s), 1);
  return s;
}

void select_range(RunSettings& s, std::int32_t first, std::int32_t last) {
  s.selection.first_logical_page_number = first;
  s.selection.last_logical_page_number = last;
}

void select_list(RunSettings& s, std::initializer_list<std::int32_t> pages) {
  for (std::int32_t p : pages)
    s.selection.singleton_list[static_cast<std::size_t>(
        s.selection.next_free_singleton++)] = p;
}

Book bound_book(const RunSettings& s, const SPS_doc& d) {
  Recorder r(s, d);
  std::int64_t signatures = 0;
  std::int64_t written = write_bound_book(r.context, signatures);
  EXPECT_EQ(written, static_cast<std::int64_t>(r.writer.sheets.size()));
  return {written, signatures, r.writer.sheets};
}

std::pair<std::int64_t, Sheets> stack(const RunSettings& s, const SPS_doc& d) {
  Recorder r(s, d);
  std::int64_t signatures = 0;
  std::int64_t written = find_action(s.progtype)->plan(r.context, signatures);
  EXPECT_EQ(written, static_cast<std::int64_t>(r.writer.sheets.size()));
  return {written, r.writer.sheets};
}

std::pair<std::int64_t, Pairs> copy(const RunSettings& s, const SPS_doc& d) {
  Recorder r(s, d);
  std::int64_t written = write_copy(r.context);
  EXPECT_EQ(written, static_cast<std::int64_t>(r.writer.pairs.size()));
  return {written, r.writer.pairs};
}

// ---------------------------------------------------------------------------

TEST(StackedBooks, WorkedExamples) {
  struct Case {
    char action;
    std::int32_t pages, before, after;
    std::int64_t result;
    Sheets sheets;
  };
  const Case cases[] = {
      {'G', 10, 0, 0, 3, {{0, 6, 7, 1}, {2, 8, 9, 3}, {4, 10, 11, 5}}},
      {'F', 10, 0, 0, 3, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}},
      // The third sheet carries blank pages only.
      {'G', 4, 0, 8, 2, {{0, 6, 7, 1}, {2, 8, 9, 3}}},
      {'F', 4, 4, 0, 1, {{0, 1, 2, 3}}},
      {'F', 1, 0, 0, 1, {{0, 1, 2, 3}}},
      {'G', 1, 0, 0, 1, {{0, 2, 3, 1}}},
      // Blank pages before only enlarge the stack; no index moves.
      {'G', 5, 3, 0, 2, {{0, 4, 5, 1}, {2, 6, 7, 3}}},
  };
  for (const Case& c : cases) {
    RunSettings s = settings_of(c.action);
    s.empty_pages_before = c.before;
    s.empty_pages_after = c.after;
    SPS_doc d = doc_of(c.pages);
    auto [written, sheets] = stack(s, d);
    EXPECT_EQ(written, c.result) << c.action << " " << c.pages;
    EXPECT_EQ(sheets, c.sheets) << c.action << " " << c.pages;
    EXPECT_EQ(plain_stack(s, d), c.sheets) << "oracle " << c.action << " " << c.pages;
  }
}

TEST(StackedBooks, Selection) {
  SPS_doc d = doc_of(10);
  RunSettings s = settings_of('G');
  select_range(s, 11, 20);  // no such page
  EXPECT_EQ(stack(s, d).first, 0);
  EXPECT_TRUE(stack(s, d).second.empty());

  // Listed twice, and two pages of one sheet: each sheet once, in order.
  s = settings_of('G');
  select_list(s, {9, 3, 9, 5});
  EXPECT_EQ(stack(s, d).second, (Sheets{{2, 8, 9, 3}, {4, 10, 11, 5}}));

  s = settings_of('F');
  select_range(s, 5, 6);
  EXPECT_EQ(stack(s, d).second, (Sheets{{4, 5, 6, 7}}));
}

TEST(SignatureBoundaries, SharingOut) {
  struct Case {
    std::int64_t nsheets, nsigs;
    std::vector<std::int64_t> sizes;
  };
  const Case cases[] = {
      {7, 2, {4, 3}},           {11, 3, {4, 3, 4}},  {12, 3, {4, 4, 4}},
      {13, 3, {4, 5, 4}},       {13, 7, {2, 2, 2, 1, 2, 2, 2}},
      {5, 5, {1, 1, 1, 1, 1}},  {9, 1, {9}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signature_boundary(c.nsheets, c.nsigs, 0), 0);
    std::vector<std::int64_t> sizes;
    for (std::int64_t k = 1; k <= c.nsigs; ++k)
      sizes.push_back(signature_boundary(c.nsheets, c.nsigs, k) -
                      signature_boundary(c.nsheets, c.nsigs, k - 1));
    EXPECT_EQ(sizes, c.sizes) << c.nsheets << " in " << c.nsigs;
  }
  // Halves round up: 7 * 1 / 2 = 3.5 gives 4.
  EXPECT_EQ(signature_boundary(7, 2, 1), 4);
  // Near the largest totals the product 2 * N * k exceeds 64 bits.
  const std::int64_t big = std::int64_t{3} * kMaxCount;
  EXPECT_EQ(signature_boundary(big / 4, big, big), big / 4);
  EXPECT_EQ(signature_boundary(big / 4, big, big / 2), 805306367);
}

TEST(BoundBook, WorkedExamples) {
  // 8 pages in one signature, no blank pages.
  RunSettings s = settings_of('B');
  s.empty_pages_before = 0;
  s.empty_pages_after = 0;
  Book b = bound_book(s, doc_of(8));
  EXPECT_EQ(b.sheets, (Sheets{{3, 4, 5, 2}, {1, 6, 7, 0}}));
  EXPECT_EQ(b.signatures, 1);

  // 41 pages with the defaults: signatures of 4, 5 and 4 sheets.
  const Sheets all41 = {
      {3, 4, 5, 2},     {1, 6, 7, 0},     {-1, 8, 9, -2},   {-3, 10, 11, -4},
      {21, 22, 23, 20}, {19, 24, 25, 18}, {17, 26, 27, 16}, {15, 28, 29, 14},
      {13, 30, 31, 12}, {39, 40, 41, 38}, {37, 42, 43, 36}, {35, 44, 45, 34},
      {33, 46, 47, 32}};
  SPS_doc d41 = doc_of(41);
  b = bound_book(settings_of('B'), d41);
  EXPECT_EQ(b.sheets, all41);
  EXPECT_EQ(plain_bound_book(settings_of('B'), d41).sheets, all41);
  EXPECT_EQ(b.sheets_written, 13);
  EXPECT_EQ(b.signatures, 3);

  // A range of pages 15 and 16 selects the whole second signature.
  s = settings_of('B');
  select_range(s, 15, 16);
  b = bound_book(s, d41);
  EXPECT_EQ(b.sheets, Sheets(all41.begin() + 4, all41.begin() + 9));
  EXPECT_EQ(b.signatures, 1);

  // A list selects single sheets, and counts every signature.
  s = settings_of('B');
  select_list(s, {5, 30});
  b = bound_book(s, d41);
  EXPECT_EQ(b.sheets, (Sheets{{3, 4, 5, 2}, {15, 28, 29, 14}}));
  EXPECT_EQ(b.signatures, 3);

  // Two sheets a signature: 7 signatures, the fourth of one sheet.
  s = settings_of('B');
  s.npages_in_signature = 8;
  b = bound_book(s, d41);
  EXPECT_EQ(b.sheets,
            (Sheets{{-1, 0, 1, -2}, {-3, 2, 3, -4},       // -4 .. 3
                    {7, 8, 9, 6},   {5, 10, 11, 4},       // 4 .. 11
                    {15, 16, 17, 14}, {13, 18, 19, 12},   // 12 .. 19
                    {21, 22, 23, 20},                     // 20 .. 23
                    {27, 28, 29, 26}, {25, 30, 31, 24},   // 24 .. 31
                    {35, 36, 37, 34}, {33, 38, 39, 32},   // 32 .. 39
                    {43, 44, 45, 42}, {41, 46, 47, 40}}));  // 40 .. 47
  EXPECT_EQ(b.signatures, 7);
}

TEST(BoundBook, EdgeCases) {
  SPS_doc d3 = doc_of(3);
  // 3 pages: one signature from -4; the blank-only sheets are still written.
  Book b = bound_book(settings_of('B'), d3);
  EXPECT_EQ(b.sheets, (Sheets{{1, 2, 3, 0}, {-1, 4, 5, -2}, {-3, 6, 7, -4}}));
  EXPECT_EQ(b.signatures, 1);

  // Signature size 0: one signature of every sheet.
  RunSettings s = settings_of('B');
  s.npages_in_signature = 0;
  b = bound_book(s, doc_of(41));
  EXPECT_EQ(b.sheets.size(), 13u);
  EXPECT_EQ(b.sheets.front(), (Sheet{21, 22, 23, 20}));
  EXPECT_EQ(b.sheets.back(), (Sheet{-3, 46, 47, -4}));
  EXPECT_EQ(b.signatures, 1);

  // One sheet a signature: the one starting at f is f + 1, f + 2 / f + 3, f.
  s = settings_of('B');
  s.npages_in_signature = 4;
  b = bound_book(s, doc_of(6));
  EXPECT_EQ(b.sheets, (Sheets{{1, 2, 3, 0}, {5, 6, 7, 4}}));
  EXPECT_EQ(b.signatures, 2);

  // A range without pages: nothing, and no signature.
  s = settings_of('B');
  select_range(s, 50, 60);
  b = bound_book(s, doc_of(41));
  EXPECT_EQ(b.sheets_written, 0);
  EXPECT_EQ(b.signatures, 0);

  // A list without pages: no sheet, but every signature counted.
  s = settings_of('B');
  select_list(s, {99});
  b = bound_book(s, doc_of(41));
  EXPECT_EQ(b.sheets_written, 0);
  EXPECT_EQ(b.signatures, 3);
}

TEST(BoundBookDeathTest, SignatureSizeGuard) {
  RunSettings s = settings_of('B');
  SPS_doc d = doc_of(4);
  Recorder r(s, d);
  EXPECT_EXIT(write_signature(r.context, 0, 6, 0), ::testing::ExitedWithCode(1),
              "^>>>> PROGRAM ERROR: signature size not multiple of 4\n$");
}

TEST(CopyAction, Pairs) {
  SPS_doc d5 = doc_of(5);
  RunSettings s = settings_of('C');
  EXPECT_EQ(copy(s, d5), (std::pair<std::int64_t, Pairs>{3, {{0, 1}, {2, 3}, {4, 5}}}));
  EXPECT_EQ(plain_copy(s, d5), (Pairs{{0, 1}, {2, 3}, {4, 5}}));
  // Blank pages before or after change nothing.
  s.empty_pages_before = 7;
  s.empty_pages_after = 9;
  EXPECT_EQ(copy(s, d5).second, (Pairs{{0, 1}, {2, 3}, {4, 5}}));

  s = settings_of('C');
  select_list(s, {4});  // the second page of a pair writes the pair
  EXPECT_EQ(copy(s, d5), (std::pair<std::int64_t, Pairs>{1, {{2, 3}}}));

  s = settings_of('C');
  EXPECT_EQ(copy(s, doc_of(1)).second, (Pairs{{0, 1}}));
  EXPECT_EQ(copy(s, doc_of(4)).second, (Pairs{{0, 1}, {2, 3}}));

  select_range(s, 6, 9);
  EXPECT_EQ(copy(s, d5).first, 0);
}

// The last pages kept at the end of the book, worked out by hand.
TEST(KeptPages, WorkedExamples) {
  struct Case {
    char action;
    std::int32_t pages, keep, before, after, per;  // per -1: the default
    Sheets sheets;
  };
  const Case cases[] = {
      // One signature of 16 positions: 14 pages and 2 blanks, which go
      // before page 14, or before pages 13 and 14, or before all.
      {'B', 14, 1, 0, 0, 0, {{7, 8, 9, 6}, {5, 10, 11, 4}, {3, 12, 14, 2}, {1, 15, 13, 0}}},
      {'B', 14, 2, 0, 0, 0, {{7, 8, 9, 6}, {5, 10, 11, 4}, {3, 14, 15, 2}, {1, 12, 13, 0}}},
      {'B', 14, 14, 0, 0, 0, {{5, 6, 7, 4}, {3, 8, 9, 2}, {1, 10, 11, 0}, {15, 12, 13, 14}}},
      // The blanks before the text stay in front.
      {'B', 5, 1, 2, 0, 0, {{1, 2, 3, 0}, {-1, 5, 4, -2}}},
      // No blank after the text: nothing moves.
      {'B', 8, 2, 0, 0, 0, {{3, 4, 5, 2}, {1, 6, 7, 0}}},
      // The last page on the back of the last sheet of the last signature.
      {'B', 9, 1, 0, 0, 8, {{3, 4, 5, 2}, {1, 6, 7, 0}, {10, 11, 8, 9}}},
      {'F', 10, 1, 0, 0, -1, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 10, 11, 9}}},
      // -b enlarges the folder at its end; the blanks go before page 5.
      {'F', 5, 1, 3, 0, -1, {{0, 1, 2, 3}, {5, 6, 7, 4}}},
      // The right halves' last leaf carries page 10 on its back.
      {'G', 10, 1, 0, 0, -1, {{0, 6, 7, 1}, {2, 8, 10, 3}, {4, 11, 9, 5}}},
      {'G', 10, 3, 0, 0, -1, {{0, 6, 10, 1}, {2, 11, 7, 3}, {4, 8, 9, 5}}},
  };
  for (const Case& c : cases) {
    RunSettings s = settings_of(c.action);
    s.book.keep_last = c.keep;
    s.empty_pages_before = c.before;
    s.empty_pages_after = c.after;
    if (c.per >= 0) s.npages_in_signature = c.per;
    SPS_doc d = doc_of(c.pages);
    const std::string where = std::string(1, c.action) + " " + std::to_string(c.pages) +
                              " keep " + std::to_string(c.keep);
    const Sheets got = c.action == 'B' ? bound_book(s, d).sheets : stack(s, d).second;
    EXPECT_EQ(got, c.sheets) << where;
  }
}

TEST(KeptPages, Copy) {
  // An odd count: the blank page that evens it out goes before the kept
  // pages; an even count has none, and -b and -a still change nothing.
  struct Case {
    std::int32_t pages, keep, before, after;
    Pairs pairs;
  };
  const Case cases[] = {
      {5, 1, 0, 0, {{0, 1}, {2, 3}, {5, 4}}},
      {5, 2, 0, 0, {{0, 1}, {2, 5}, {3, 4}}},
      {5, 5, 0, 0, {{5, 0}, {1, 2}, {3, 4}}},
      {5, 2, 3, 9, {{0, 1}, {2, 5}, {3, 4}}},
      {1, 1, 0, 0, {{1, 0}}},
      {4, 1, 0, 7, {{0, 1}, {2, 3}}},
  };
  for (const Case& c : cases) {
    RunSettings s = settings_of('C');
    s.book.keep_last = c.keep;
    s.empty_pages_before = c.before;
    s.empty_pages_after = c.after;
    EXPECT_EQ(copy(s, doc_of(c.pages)).second, c.pairs) << c.pages << " keep " << c.keep;
  }
}

// Keeping pages at the end prints as many sheets and signatures as
// without: blank sheets and signatures after the last page stay unprinted.
TEST(KeptPages, AsManySheetsAsWithout) {
  struct Case {
    char action;
    int pages, before, after, per_signature;
  } cases[] = {{'B', 14, 4, 4, 4},  {'B', 30, 4, 200, 4}, {'B', 14, 0, 0, 0},
               {'B', 9, 2, 40, 20}, {'F', 14, 0, 8, 0},   {'F', 5, 3, 30, 0},
               {'G', 4, 0, 8, 0},   {'G', 13, 0, 40, 0}};
  for (const Case& c : cases)
    for (int keep : {1, 2}) {
      RunSettings s = settings_of(c.action);
      s.empty_pages_before = c.before;
      s.empty_pages_after = c.after;
      s.npages_in_signature = c.per_signature;
      const SPS_doc d = doc_of(c.pages);
      std::int64_t sheets_without = 0, sheets_with = 0;
      std::int64_t sigs_without = 0, sigs_with = 0;
      if (c.action == 'B') {
        Book b = bound_book(s, d);
        sheets_without = b.sheets_written;
        sigs_without = b.signatures;
        s.book.keep_last = keep;
        b = bound_book(s, d);
        sheets_with = b.sheets_written;
        sigs_with = b.signatures;
      } else {
        sheets_without = stack(s, d).first;
        s.book.keep_last = keep;
        sheets_with = stack(s, d).first;
      }
      EXPECT_EQ(sheets_with, sheets_without) << c.action << " " << c.pages << " keep " << keep;
      EXPECT_EQ(sigs_with, sigs_without) << c.action << " " << c.pages << " keep " << keep;
    }
}

TEST(KeptPages, SelectionFindsThePagesWhereTheyWent) {
  // One sheet a signature: page 41 moves to the end of the 12th signature,
  // the last that holds a page (the 13th is blank and stays unprinted):
  // its sheet is 41, 42 / 43, 40 by position, page 41 at position 43.
  SPS_doc d = doc_of(41);
  RunSettings s = settings_of('B');
  s.npages_in_signature = 4;
  s.book.keep_last = 1;
  select_range(s, 41, 41);
  Book b = bound_book(s, d);
  EXPECT_EQ(b.sheets, (Sheets{{42, 43, 40, 41}}));
  EXPECT_EQ(b.signatures, 1);

  s = settings_of('B');
  s.book.keep_last = 1;
  select_list(s, {41, 2});
  b = bound_book(s, d);
  EXPECT_EQ(b.sheets, (Sheets{{1, 6, 7, 0}, {33, 47, 40, 32}}));
  EXPECT_EQ(b.signatures, 3);

  // The sheet that held page 10 without the map is blank now.
  s = settings_of('G');
  s.book.keep_last = 1;
  select_list(s, {10});
  EXPECT_EQ(stack(s, doc_of(10)).second, (Sheets{{4, 11, 9, 5}}));
  // Pages 8 and 9 move to the last sheet; page 7 stays on the second.
  s = settings_of('F');
  s.book.keep_last = 2;
  select_range(s, 9, 9);
  EXPECT_EQ(stack(s, doc_of(9)).second, (Sheets{{10, 11, 7, 8}}));
  select_range(s, 7, 7);
  EXPECT_EQ(stack(s, doc_of(9)).second, (Sheets{{4, 5, 6, 9}}));
}

TEST(KeptPagesDeathTest, MoreThanTheDocumentHas) {
  SPS_doc d = doc_of(14);
  for (char action : {'B', 'C', 'F', 'G'}) {
    RunSettings s = settings_of(action);
    s.book.keep_last = 15;
    Recorder r(s, d);
    std::int64_t signatures = 0;
    EXPECT_EXIT(find_action(action)->plan(r.context, signatures),
                ::testing::ExitedWithCode(1),
                "^Error: --keep-last=15 asks for more pages than the input has \\(14\\)\n$")
        << action;
  }
}

// A whole book as planned, in the terms every action shares.
struct Planned {
  std::vector<std::int64_t> placed;  // every index written, in order
  // The indices at the book's last two positions: on the outermost sheet
  // of the last signature (B), the last right half-leaf (G), the back side
  // of the last sheet (F), the last pair (C).
  std::pair<std::int64_t, std::int64_t> last_two;
};

Planned plan_whole(const RunSettings& s, const SPS_doc& d) {
  Planned p{{}, {RecordingWriter::kNone, RecordingWriter::kNone}};
  if (s.progtype == 'C') {
    const Pairs got = copy(s, d).second;
    EXPECT_EQ(got, plain_copy(s, d));
    for (const auto& pair : got) p.placed.insert(p.placed.end(), {pair.first, pair.second});
    if (!got.empty()) p.last_two = got.back();
    return p;
  }
  Book got{0, 0, {}};
  if (s.progtype == 'B') {
    got = bound_book(s, d);
    const Book want = plain_bound_book(s, d);
    EXPECT_EQ(got.sheets, want.sheets);
    EXPECT_EQ(got.signatures, want.signatures);
  } else {
    got.sheets = stack(s, d).second;
    EXPECT_EQ(got.sheets, plain_stack(s, d));
  }
  for (const Sheet& sh : got.sheets) p.placed.insert(p.placed.end(), sh.begin(), sh.end());
  if (!got.sheets.empty()) {
    const Sheet& back = got.sheets.back();
    p.last_two = s.progtype == 'F' ? std::make_pair(back[2], back[3])
                                   : std::make_pair(back[1], back[2]);
  }
  return p;
}

// Whole books with 0, 1 and 2 pages kept, against the oracle; and without
// a selection, every page placed once and the last pages at the last
// positions.
TEST(KeptPages, WholeBooksAgreeWithOracle) {
  struct Shape {
    char action;
    std::int32_t before, after, per;  // -1: the action's default
  };
  const Shape shapes[] = {
      {'B', -1, -1, -1}, {'B', -1, -1, 0}, {'B', -1, -1, 8}, {'B', 0, 0, 0},
      {'B', 3, 6, -1},   {'B', 0, 5, 8},   {'B', 7, 0, 4},   {'F', -1, -1, -1},
      {'F', 2, 5, -1},   {'G', -1, -1, -1}, {'G', 3, 2, -1},  {'C', -1, -1, -1},
      {'C', 1, 4, -1},
  };
  struct Selection {
    std::int32_t first, last;
    std::vector<std::int32_t> list;
  };
  const Selection selections[] = {{0, 30000, {}}, {2, 3, {}}, {12, 30000, {}},
                                  {0, 30000, {1, 5}}, {0, 30000, {16}}};
  for (const Shape& shape : shapes)
    for (std::int32_t count : {1, 2, 3, 4, 5, 13, 14, 16, 17, 40})
      for (std::int32_t keep : {0, 1, 2}) {
        if (keep > count) continue;
        RunSettings s = settings_of(shape.action);
        if (shape.before >= 0) s.empty_pages_before = shape.before;
        if (shape.after >= 0) s.empty_pages_after = shape.after;
        if (shape.per >= 0) s.npages_in_signature = shape.per;
        s.book.keep_last = keep;
        const SPS_doc d = doc_of(count);
        SCOPED_TRACE(std::string(1, shape.action) + " -b" +
                     std::to_string(s.empty_pages_before) + " -a" +
                     std::to_string(s.empty_pages_after) + " per " +
                     std::to_string(s.npages_in_signature) + " count " +
                     std::to_string(count) + " keep " + std::to_string(keep));
        for (const Selection& sel : selections) {
          RunSettings selected = s;
          select_range(selected, sel.first, sel.last);
          for (std::int32_t p : sel.list) select_list(selected, {p});
          SCOPED_TRACE("-p" + std::to_string(sel.first) + "-" + std::to_string(sel.last) +
                       " or " + std::to_string(sel.list.size()) + " listed");
          plan_whole(selected, d);
        }
        const Planned p = plan_whole(s, d);
        std::vector<int> times(static_cast<std::size_t>(count));
        for (std::int64_t i : p.placed)
          if (i >= 0 && i < count) ++times[static_cast<std::size_t>(i)];
        EXPECT_EQ(times, std::vector<int>(times.size(), 1));
        if (keep >= 1) {
          EXPECT_EQ(p.last_two.second, count - 1);
        }
        if (keep >= 2) {
          EXPECT_EQ(p.last_two.first, count - 2);
        }
      }
}

// Every planner against the plain loops, over small books of every shape
// and several selections, labels in order and labels that repeat.
TEST(Planners, AgreeWithPlainLoops) {
  struct Selection {
    std::int32_t first, last;
    std::vector<std::int32_t> list;
  };
  const Selection selections[] = {
      {0, 30000, {}}, {3, 5, {}}, {8, 8, {}}, {20, 30, {}},
      {0, 30000, {1}}, {0, 30000, {4, 9}}, {0, 30000, {7, 7, 2}}, {0, 30000, {99}},
  };
  int cases = 0;
  for (int labels = 0; labels < 2; ++labels)
    for (std::int32_t count = 1; count <= 13; ++count) {
      std::vector<std::int32_t> repeated;
      if (labels == 1)
        for (std::int32_t i = 0; i < count; ++i) repeated.push_back(i % 3 == 0 ? 2 : 8 - i % 5);
      SPS_doc d = doc_of(count, repeated);
      for (std::int32_t before = 0; before <= 9; ++before)
        for (std::int32_t after = 0; after <= 9; ++after)
          for (const Selection& sel : selections) {
            RunSettings base;
            base.empty_pages_before = before;
            base.empty_pages_after = after;
            select_range(base, sel.first, sel.last);
            for (std::int32_t p : sel.list)
              base.selection.singleton_list[static_cast<std::size_t>(
                  base.selection.next_free_singleton++)] = p;
            const std::string where = "count " + std::to_string(count) +
                                      " before " + std::to_string(before) +
                                      " after " + std::to_string(after);
            for (char action : {'F', 'G'}) {
              RunSettings s = base;
              s.progtype = action;
              ASSERT_EQ(stack(s, d).second, plain_stack(s, d)) << action << " " << where;
            }
            RunSettings s = base;
            s.progtype = 'C';
            ASSERT_EQ(copy(s, d).second, plain_copy(s, d)) << where;
            s.progtype = 'B';
            for (std::int32_t per : {0, 4, 8, 12, 20, 24, 1, 2, 3}) {
              s.npages_in_signature = per;
              Book got = bound_book(s, d);
              Book want = plain_bound_book(s, d);
              ASSERT_EQ(got.sheets, want.sheets) << where << " per " << per;
              ASSERT_EQ(got.signatures, want.signatures) << where << " per " << per;
              ++cases;
            }
          }
    }
  EXPECT_EQ(cases, 2 * 13 * 10 * 10 * 8 * 9);
}

// The largest counts the flags can give: the result of exact arithmetic,
// without looping over the blank positions.
TEST(Planners, HugeCounts) {
  SPS_doc d = doc_of(41);

  // -a at its limit: T = 2147483692, N = 536870923, S = 107374185; the
  // document lies in the first three signatures, of 5 sheets each.
  RunSettings s = settings_of('B');
  s.empty_pages_after = kMaxCount;
  Book b = bound_book(s, d);
  EXPECT_EQ(b.sheets_written, 15);
  EXPECT_EQ(b.signatures, 3);
  EXPECT_EQ(b.sheets.front(), (Sheet{5, 6, 7, 4}));
  EXPECT_EQ(b.sheets.back(), (Sheet{37, 54, 55, 36}));
  select_list(s, {41});
  b = bound_book(s, d);
  EXPECT_EQ(b.sheets, (Sheets{{41, 50, 51, 40}}));
  EXPECT_EQ(b.signatures, 107374185);

  // -b at its limit: the signature walk starts 2147483647 positions before
  // the text; the same shares, shifted by the 3 sheets of 2147483647 mod 4.
  s = settings_of('B');
  s.empty_pages_before = kMaxCount;
  s.empty_pages_after = 4;
  b = bound_book(s, d);
  EXPECT_EQ(b.signatures, 3);
  EXPECT_EQ(b.sheets_written, 15);
  EXPECT_EQ(b.sheets.front(), (Sheet{-6, -5, -4, -7}));
  EXPECT_EQ(b.sheets[5], (Sheet{14, 15, 16, 13}));
  EXPECT_EQ(b.sheets.back(), (Sheet{26, 43, 44, 25}));

  // -a and -b at their limits, one sheet a signature: S = N = 1073741834.
  s = settings_of('B');
  s.empty_pages_before = kMaxCount;
  s.empty_pages_after = kMaxCount;
  s.npages_in_signature = 4;
  b = bound_book(s, d);
  EXPECT_EQ(b.sheets_written, 11);
  EXPECT_EQ(b.signatures, 11);
  select_list(s, {1});
  b = bound_book(s, d);
  EXPECT_EQ(b.sheets, (Sheets{{-2, -1, 0, -3}}));
  EXPECT_EQ(b.signatures, 1073741834);

  // -s at its limit (2147483647 pages) with -a at its limit: S = 2, and the
  // text lies on the outermost sheets of the first signature, whose fold
  // is at -4 + 2 * 268435462.
  s = settings_of('B');
  s.npages_in_signature = kMaxCount;
  s.empty_pages_after = kMaxCount;
  select_list(s, {1, 41});
  b = bound_book(s, d);
  EXPECT_EQ(b.signatures, 2);
  EXPECT_EQ(b.sheets, (Sheets{{41, 1073741798, 1073741799, 40},
                              {1, 1073741838, 1073741839, 0}}));

  // Stacked books and the copy: nothing is written after the text.
  s = settings_of('F');
  s.empty_pages_before = kMaxCount;
  s.empty_pages_after = kMaxCount;
  auto folder = stack(s, d);
  EXPECT_EQ(folder.first, 11);
  EXPECT_EQ(folder.second.back(), (Sheet{40, 41, 42, 43}));
  s.progtype = 'G';  // N = 1073741834: the right halves start at 2N
  auto glued = stack(s, d);
  EXPECT_EQ(glued.first, 21);
  EXPECT_EQ(glued.second.front(), (Sheet{0, 2147483668, 2147483669, 1}));
  EXPECT_EQ(glued.second.back(), (Sheet{40, 2147483708, 2147483709, 41}));
  s.progtype = 'C';
  EXPECT_EQ(copy(s, d).first, 21);
}

// The last page kept at the end of the largest books: the printed book
// ends with the last sheet or signature that holds a page, and the blank
// ones after it stay unprinted, so the sheets written are as many as
// without the option.
TEST(KeptPages, HugeCounts) {
  SPS_doc d = doc_of(41);
  // -a at its limit: page 41 (position 40) lies in the third of 107374185
  // signatures, positions 36 to 55; it moves to 55, the blanks before it
  // up by one, and the outermost sheet is 37, 54 / 55, 36 by position.
  RunSettings s = settings_of('B');
  s.empty_pages_after = kMaxCount;
  s.book.keep_last = 1;
  Book b = bound_book(s, d);
  EXPECT_EQ(b.signatures, 3);
  EXPECT_EQ(b.sheets_written, 15);
  EXPECT_EQ(b.sheets.back(), (Sheet{37, 55, 40, 36}));
  select_list(s, {41});
  b = bound_book(s, d);
  EXPECT_EQ(b.sheets, (Sheets{{37, 55, 40, 36}}));
  EXPECT_EQ(b.signatures, 107374185);

  // Stacked books with -b and -a at their limits: N = 1073741834.
  s = settings_of('F');
  s.empty_pages_before = kMaxCount;
  s.empty_pages_after = kMaxCount;
  s.book.keep_last = 1;
  auto folder = stack(s, d);
  EXPECT_EQ(folder.first, 11);
  EXPECT_EQ(folder.second[9], (Sheet{36, 37, 38, 39}));
  // Page 41 to the end of its own sheet, the last printed.
  EXPECT_EQ(folder.second.back(), (Sheet{41, 42, 43, 40}));
  s.progtype = 'G';
  auto glued = stack(s, d);
  EXPECT_EQ(glued.first, 21);
  // The right halves start at 2N = 2147483668; page 41 goes to the right
  // half of the 21st sheet, the last printed (position 2N + 41), and the
  // blanks before it move up by one.
  EXPECT_EQ(glued.second[19], (Sheet{38, 2147483707, 2147483708, 39}));
  EXPECT_EQ(glued.second.back(), (Sheet{41, 2147483709, 40, 42}));
}

}  // namespace
}  // namespace qs
