// The PostScript of one two-up sheet side: every line, the scale and its
// zero guard, turned pages, blank pages and the numbers as written.
#include "ps/put2up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "impose/placement.h"
#include "sps/output.h"
#include "test_util.h"

namespace qs {
namespace {

// The height is the width times the square root of 2, so height / (2 * width) and width / height
// both come to 0.707107. With two equal fits there is no slack to centre, which is why the A4
// expectations below have 0 as the first centring value.
constexpr double kA4Width = 8.276490001840969;
constexpr double kA4Height = 11.704724409448819;

// Only the paper size is set here. The other fields keep their defaults, and the expected outputs
// rely on those meaning no shift, no gutter and no magnification change, so a test sets just the
// fields it is about.
sheet_measurements letter() {
  sheet_measurements m;
  m.width = 8.5;
  m.height = 11.0;
  return m;
}

sheet_measurements a4() {
  sheet_measurements m;
  m.width = kA4Width;
  m.height = kA4Height;
  return m;
}

// One sheet side as a test describes it. The texts are borrowed by pointer, so they must outlive
// the call to sides_of; the flags are 0 for upright and 1 for turned.
struct Side {
  const Text* left;
  int left_upside_down;
  const Text* right;
  int right_upside_down;
};

// The bytes that the sides write, in turn, into one fresh stream.
std::string sides_of(const sheet_measurements& m, const char* code,
                     const std::vector<Side>& sides) {
  return testing_util::written_by([&](SPS_out& out) {
    for (const Side& s : sides) {
      // Settings and placement are rebuilt for each side because the turned flags can differ from
      // side to side, while the stream is shared so that page labels run on from 1 to 2.
      RunSettings settings;
      settings.measurements = m;
      settings.left_page_upside_down = s.left_upside_down;
      settings.right_page_upside_down = s.right_upside_down;
      SidePlacement p;
      SideGeometry(settings, 'B').place(Stream::kFront, 0, 1, SideInfo{}, p);
      put_2up(out, side_lines(code, p), *s.left, *s.right);
    }
    // Two logical pages on one side count as a single written page, so the count equals the number
    // of sides, also when their processing was suppressed.
    EXPECT_EQ(out.pages_written(), static_cast<std::int64_t>(sides.size()));
    EXPECT_EQ(out.write_errors(), 0);
  });
}

std::string side_of(const sheet_measurements& m, const Text& left,
                    const Text& right, int left_turned = 0, int right_turned = 0) {
  return sides_of(m, "/showpage {} def\n", {{&left, left_turned, &right, right_turned}});
}

// Cuts at each LF and drops it, so the tests can address output lines by index. A final LF adds no
// empty entry, whereas an empty line in the middle would be kept and shift the later indices.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The scale is 0.9 * 11 / 17 = 0.582353, and later offsets are in scaled units. Half the sheet
// height is 5.5 / 0.582353 = 9.44444, leaving 0.944444 beside a page 8.5 wide, half of it on each
// side: 0.472222. The second centring value is -(8.5 / 0.582353 + 11) / 2 = -12.798. Half the
// gutter, 0.25 / 0.582353 = 0.429293, moves the left page back and the right page on, to 9.44444 +
// 0.429293 = 9.87374.
TEST(TwoUpSide, WorkedExample) {
  sheet_measurements m = letter();
  m.magnification = -10;
  m.gutter = 0.5;
  m.shift_x = 0.25;
  const Text left = Text::owning("(left) show\nshowpage\n");
  const Text right = Text::owning("(right) show\nshowpage\n");
  EXPECT_EQ(sides_of(m, "/EJ {} def\n", {{&left, 0, &right, 0}}),
            "%%Page: 1 1\n"
            "%%BeginPageSetup\n"
            "save 100 dict begin\n"
            "/TwoState exch def\n"
            "/EJ {} def\n"
            "0 72 mul 0.25 72 mul translate\n"
            "90 rotate\n"
            "0.582353 dup scale\n"
            "0.472222 72 mul -12.798 72 mul translate\n"
            "%%EndPageSetup\n"
            "-0.429293 72 mul 0 72 mul translate\n"
            "%%BeginDocument: two_in_one\n"
            "(left) show\nshowpage\n"
            "%%EndDocument\n"
            "TwoState end restore\n"
            "%%BeginPageSetup\n"
            "save 100 dict begin\n"
            "/TwoState exch def\n"
            "/EJ {} def\n"
            "0 72 mul 0.25 72 mul translate\n"
            "90 rotate\n"
            "0.582353 dup scale\n"
            "0.472222 72 mul -12.798 72 mul translate\n"
            "%%EndPageSetup\n"
            "9.87374 72 mul 0 72 mul translate\n"
            "%%BeginDocument: two_in_one\n"
            "(right) show\nshowpage\n"
            "%%EndDocument\n"
            "TwoState end restore\n"
            "showpage\n");
}

// The default papers: rounding leaves about 1e-16 where the centring is
// exactly 0; it is written as 0, and no zero is ever "-0".
TEST(TwoUpSide, DefaultPapers) {
  const Text page = Text::owning("p\n");
  struct Case {
    sheet_measurements m;
    const char* scale;
    const char* centre;
    const char* right;
    const char* turn;
  };
  const Case cases[] = {
      {a4(), "0.707107 dup scale", "0 72 mul -11.7047 72 mul translate",
       "8.27649 72 mul 0 72 mul translate", "-8.27649 72 mul -11.7047 72 mul translate"},
      {letter(), "0.647059 dup scale", "0 72 mul -12.0682 72 mul translate",
       "8.5 72 mul 0 72 mul translate", "-8.5 72 mul -11 72 mul translate"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> l = lines_of(side_of(c.m, page, page, 1, 1));
    // An upright side with one-line pages has 30 lines. Each turned page adds a rotate and a
    // translate, giving 34 and moving the right page's lines down by two.
    ASSERT_EQ(l.size(), 34u);
    EXPECT_EQ(l[5], "0 72 mul 0 72 mul translate");
    EXPECT_EQ(l[7], c.scale);
    EXPECT_EQ(l[8], c.centre);
    EXPECT_EQ(l[10], "0 72 mul 0 72 mul translate");
    EXPECT_EQ(l[11], "180 rotate");
    EXPECT_EQ(l[12], c.turn);
    EXPECT_EQ(l[21], "0 72 mul 0 72 mul translate");
    EXPECT_EQ(l[23], c.scale);
    EXPECT_EQ(l[24], c.centre);
    EXPECT_EQ(l[26], c.right);
    EXPECT_EQ(l[27], "180 rotate");
    EXPECT_EQ(l[28], c.turn);
    for (const std::string& line : l) {
      // The trailing blank matters: it finds a bare "-0" operand but lets a value such as
      // "-0.647059" pass.
      EXPECT_EQ(line.find("-0 "), std::string::npos) << line;
      EXPECT_EQ(line.find("e-"), std::string::npos) << line;
    }
  }
}

// Below 1e-9 a translated value is 0; from there on it is written as "%g"
// gives it. The scale is always written as computed.
TEST(TwoUpSide, NumbersAsWritten) {
  const Text page = Text::owning("p\n");
  struct Case {
    // The vertical shift comes first because it is written first, with its sign reversed: shift_y
    // 1.5 and shift_x -0.125 give "-1.5 72 mul -0.125 72 mul". Negating a zero shift would
    // otherwise produce "-0".
    double shift_y, shift_x, width;
    const char* translate;
    const char* scale;
  };
  const Case cases[] = {
      {9.9e-10, -9.9e-10, 8.5, "0 72 mul 0 72 mul translate", "0.647059 dup scale"},
      {-2e-9, 1234567, 8.5, "2e-09 72 mul 1.23457e+06 72 mul translate", "0.647059 dup scale"},
      {-0.0, -0.0, 1e-12, "0 72 mul 0 72 mul translate", "9.09091e-14 dup scale"},
      {1.5, -0.125, 17, "-1.5 72 mul -0.125 72 mul translate", "0.323529 dup scale"},
  };
  for (const Case& c : cases) {
    sheet_measurements m = letter();
    m.shift_x = c.shift_x;
    m.shift_y = c.shift_y;
    m.width = c.width;
    std::vector<std::string> l = lines_of(side_of(m, page, page));
    ASSERT_EQ(l.size(), 30u);
    EXPECT_EQ(l[5], c.translate);
    EXPECT_EQ(l[19], c.translate);
    // The width of 1e-12 gives 1e-12 / 11 = 9.09091e-14. That is far below the 1e-9 limit for
    // translations, yet the pages are still placed, so the two limits must not be merged.
    EXPECT_EQ(l[7], c.scale);
  }
}

// Three ways to a scale of 0: a magnification of -100 makes the factor 0, a zero width makes width
// / height 0, and a zero height makes height / (2 * width) 0. The page header and the closing
// showpage must remain, so that the sheet count stays right.
TEST(TwoUpSide, ZeroScaleSuppressesPages) {
  const Text page = Text::owning("(never) show\n");
  sheet_measurements none = letter();
  none.magnification = -100;
  sheet_measurements no_width = letter();
  no_width.width = 0;
  sheet_measurements no_height = a4();
  no_height.height = 0;
  for (const sheet_measurements& m : {none, no_width, no_height}) {
    // Labels still count on through the stream.
    EXPECT_EQ(sides_of(m, "/LH {} def\n", {{&page, 0, &page, 0}, {&page, 1, &page, 1}}),
              "%%Page: 1 1\n"
              "% magnification close to zero; page processing suppressed\n"
              "showpage\n"
              "%%Page: 2 2\n"
              "% magnification close to zero; page processing suppressed\n"
              "showpage\n");
  }
}

// A magnification of -200 gives the factor 1 - 2 = -1, so the scale is -11 / 17. The zero guard
// must not treat negative values as zero.
TEST(TwoUpSide, NegativeScaleStillPlacesBothPages) {
  sheet_measurements m = letter();
  m.magnification = -200;
  const Text left = Text::owning("(L) show\n");
  const Text right = Text::owning("(R) show\n");
  std::vector<std::string> l = lines_of(side_of(m, left, right));
  ASSERT_EQ(l.size(), 30u);
  EXPECT_EQ(l[7], "-0.647059 dup scale");
  // The usual formulas with a negative scale: half the height is 5.5 / -0.647059 = -8.5, so the
  // centring is (-8.5 - 8.5) / 2 = -8.5, and the other value is -(-13.1364 + 11) / 2 = 1.06818.
  EXPECT_EQ(l[8], "-8.5 72 mul 1.06818 72 mul translate");
  EXPECT_EQ(l[12], "(L) show");
  EXPECT_EQ(l[21], "-0.647059 dup scale");
  EXPECT_EQ(l[22], "-8.5 72 mul 1.06818 72 mul translate");
  EXPECT_EQ(l[24], "-8.5 72 mul 0 72 mul translate");
  EXPECT_EQ(l[26], "(R) show");
}

// The turn follows the gutter translation of the turned page only.
TEST(TwoUpSide, UpsideDownPages) {
  const Text left = Text::owning("(L) show\n");
  const Text right = Text::owning("(R) show\n");
  // Rotating by 180 degrees about the origin puts the page at negative coordinates. Moving by the
  // full page size, in unscaled page units, brings it back onto its own area.
  const std::string turn = "180 rotate\n-8.5 72 mul -11 72 mul translate\n";
  const std::string left_gutter = "%%EndPageSetup\n0 72 mul 0 72 mul translate\n";
  const std::string right_gutter = "%%EndPageSetup\n8.5 72 mul 0 72 mul translate\n";
  const std::string left_doc = "%%BeginDocument: two_in_one\n(L) show\n";
  const std::string right_doc = "%%BeginDocument: two_in_one\n(R) show\n";
  struct Case {
    int left_turned, right_turned;
  };
  for (Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    std::string side = side_of(letter(), left, right, c.left_turned, c.right_turned);
    // Joining the pieces into one search string checks adjacency too: an upright page must have
    // its document start directly after the gutter line, with no turn between them.
    EXPECT_NE(side.find(left_gutter + (c.left_turned ? turn : "") + left_doc),
              std::string::npos) << c.left_turned << c.right_turned;
    EXPECT_NE(side.find(right_gutter + (c.right_turned ? turn : "") + right_doc),
              std::string::npos) << c.left_turned << c.right_turned;
    std::size_t turns = 0;
    // The total count catches a turn written in a place that the two searches above do not look
    // at.
    for (std::size_t at = side.find(turn); at != std::string::npos; at = side.find(turn, at + 1))
      ++turns;
    EXPECT_EQ(turns, static_cast<std::size_t>(c.left_turned + c.right_turned));
  }
}

// A blank page, an absent text and a text without its final LF: the
// embedded document is still framed, and "%%EndDocument" starts a line.
TEST(TwoUpSide, BlankAndUnterminatedPages) {
  const Text empty = Text::owning("");
  const Text absent;
  const Text unterminated = Text::owning("(last) show showpage");
  std::string side = side_of(letter(), empty, absent);
  std::vector<std::string> l = lines_of(side);
  // Two lines fewer than with one-line pages: neither the empty nor the absent text may add a
  // line, not even a bare LF.
  ASSERT_EQ(l.size(), 28u);
  EXPECT_EQ(l[11], "%%BeginDocument: two_in_one");
  EXPECT_EQ(l[12], "%%EndDocument");
  EXPECT_EQ(l[13], "TwoState end restore");
  EXPECT_EQ(l[14], "%%BeginPageSetup");
  EXPECT_EQ(l[24], "%%BeginDocument: two_in_one");
  EXPECT_EQ(l[25], "%%EndDocument");

  side = side_of(letter(), unterminated, unterminated);
  EXPECT_NE(side.find("%%BeginDocument: two_in_one\n(last) show showpage\n"
                      "%%EndDocument\nTwoState end restore\n"),
            std::string::npos);
  EXPECT_EQ(side.find("showpage%%"), std::string::npos);
}

// The scale is the smaller of height / (2 * width) and width / height, times 1 + magnification /
// 100. Letter gives 0.647 against 0.773; at width 4 it is 1.375 against 0.364, so the other fit
// decides.
TEST(TwoUpSide, ScaleFormula) {
  sheet_measurements m = letter();
  EXPECT_DOUBLE_EQ(two_up_scale(m), 11.0 / 17.0);  // half the height into the width
  m.width = 4;  // now the height into the width is the smaller
  EXPECT_DOUBLE_EQ(two_up_scale(m), 4.0 / 11.0);
  m.magnification = 50;
  EXPECT_DOUBLE_EQ(two_up_scale(m), 1.5 * 4.0 / 11.0);
  // Measurements with nothing set must give exactly 0, which is the value that suppresses the
  // pages; a NaN would fail this comparison.
  EXPECT_EQ(two_up_scale(sheet_measurements{}), 0.0);
  EXPECT_NEAR(two_up_scale(a4()), 0.7071067811865476, 1e-15);
}

}  // namespace
}  // namespace qs
