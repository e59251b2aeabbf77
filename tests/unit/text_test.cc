// Texts as runs of the input: what the builder makes of clean, edited and
// stripped lines, and search and replacement across runs, against the same
// operations on the joined bytes.
#include "sps/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sps/scan.h"

namespace qs {
namespace {

using namespace std::string_literals;

// Every run lies in `input`, and no run is a piece of its own.
bool runs_of_input(const Text& t, const std::string& input) {
  bool inside = true;
  t.for_each_run([&](std::string_view b, bool) {
    inside = inside && b.data() >= input.data() &&
             b.data() + b.size() <= input.data() + input.size();
  });
  return inside && !t.owned();
}

std::size_t run_count(const Text& t) {
  std::size_t n = 0;
  t.for_each_run([&](std::string_view, bool) { ++n; });
  return n;
}

TEST(TextBuilder, LinesThatFollowOneAnotherAreOneView) {
  const std::string input = "a\nbb\nccc\n";
  TextBuilder b;
  b.append(input.data(), 2);
  b.append(input.data() + 2, 3);
  b.append(input.data() + 5, 4);
  Text t = b.take();
  ASSERT_TRUE(t.is_view());
  EXPECT_EQ(t.view().data(), input.data());
  EXPECT_EQ(t.str(), input);

  // Nothing appended: absent; started only: present and empty.
  EXPECT_FALSE(b.take().present());
  b.start();
  Text empty = b.take();
  EXPECT_TRUE(empty.present());
  EXPECT_EQ(empty.size(), 0u);
}

TEST(TextBuilder, EditsAndStrippedBytesMakeRunsNotCopies) {
  const std::string line(70, 'h');
  std::string crlf;  // a page of CR LF lines
  for (int i = 0; i < 100; ++i) crlf += line + "\r\n";
  std::string longline = std::string(20000, 'x') + "\0"s + std::string(20000, 'y') + "\n";
  const std::string input = crlf + "\t\tz\n" + longline;

  TextBuilder b;
  b.append_edited(input.data(), crlf.size(), 100);
  // A stripped line: the bytes after the tabs.
  b.append(input.data() + crlf.size() + 2, 2);
  b.append_edited(input.data() + crlf.size() + 4, longline.size(), 1);
  Text t = b.take();
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += line + "\n";
  expected += "z\n" + std::string(20000, 'x') + std::string(20000, 'y') + "\n";
  EXPECT_EQ(t.str(), expected);
  EXPECT_EQ(t.size(), expected.size());
  EXPECT_TRUE(runs_of_input(t, input));
  // The dense edits are one filtered run; the stripped line and the long
  // line up to its NUL are one range as read, the rest of it another.
  EXPECT_EQ(run_count(t), 3u);
}

TEST(TextBuilder, LongUneditedLinesAfterEditedOnesGoInARunOfTheirOwn) {
  std::string input = "a\r\n";
  for (int i = 0; i < 2000; ++i) input += std::string(99, 'q') + "\n";
  TextBuilder b;
  b.append_edited(input.data(), 3, 1);
  for (std::size_t at = 3; at < input.size(); at += 100) b.append(input.data() + at, 100);
  Text t = b.take();
  EXPECT_EQ(t.str(), "a\n" + input.substr(3));
  int filtered = 0, as_read = 0;
  t.for_each_run([&](std::string_view, bool f) { ++(f ? filtered : as_read); });
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(as_read, 1);
}

// Random texts of random runs, then random searches and replacements, each
// compared with the same on a plain string.
TEST(Text, FindAndReplaceAcrossRunsAsOnTheJoinedBytes) {
  ScanPath saved = scan_path();
  std::mt19937 rng(5);
  static const char kBytes[] = "ab\n\r\0";
  std::string input;
  for (int i = 0; i < 200000; ++i) input += kBytes[rng() % 5];
  for (int round = 0; round < 400; ++round) {
    if (round % 2 == 1) select_scan_path(ScanPath::kPortable);
    TextBuilder b;
    std::size_t at = rng() % 1000;
    const int pieces = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < pieces && at < input.size(); ++k) {
      std::size_t n = std::min<std::size_t>(input.size() - at,
                                            rng() % 3 == 0 ? rng() % 70000 : rng() % 40);
      const char* p = input.data() + at;
      // As the reader gives it: a range and the number of its edits.
      std::size_t edits = 0;
      for (std::size_t e = next_edit(p, 0, n); e < n; e = next_edit(p, e + 1, n)) ++edits;
      if (edits == 0)
        b.append(p, n);
      else
        b.append_edited(p, n, edits);
      at += n + rng() % 3;  // the next range may follow on or not
    }
    Text t = b.take();
    std::string s = t.str();
    ASSERT_EQ(t.size(), s.size());
    for (int op = 0; op < 4; ++op) {
      // A needle taken from the text itself, so that it is found.
      std::size_t len = 1 + rng() % 8;
      std::size_t from = s.empty() ? 0 : rng() % (s.size() + 1);
      std::string needle = s.size() > len ? s.substr(rng() % (s.size() - len), len) : "ab";
      ASSERT_EQ(t.find(needle, from), s.find(needle, from)) << "round " << round;
      std::size_t where = s.find(needle, from);
      if (where == std::string::npos) continue;
      std::string replacement = needle.substr(0, rng() % (len + 1));
      t.replace(where, needle.size(), replacement);
      s.replace(where, needle.size(), replacement);
      ASSERT_EQ(t.str(), s) << "round " << round;
      ASSERT_EQ(t.size(), s.size()) << "round " << round;
    }
    select_scan_path(saved);
  }
}

TEST(Text, RecordsAreSmallAndMoveWithoutCopying) {
  EXPECT_EQ(sizeof(Text), 12u);
  const std::string bytes = "x\r\ny\n";
  TextBuilder b;
  b.append_edited(bytes.data(), bytes.size(), 1);
  Text t = b.take();
  const TextRuns* runs = t.runs();
  ASSERT_NE(runs, nullptr);
  Text moved = std::move(t);
  EXPECT_FALSE(t.present());
  EXPECT_EQ(moved.runs(), runs);
  EXPECT_EQ(moved.str(), "x\ny\n");
}

}  // namespace
}  // namespace qs
