// Producer recognition from the prolog's creator lines, the no-showpage
// codes, the Windows 3.11 repair and the in-place replacement under it.
#include "input/pstypes.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <string>
#include <vector>

#include "sps/document.h"
#include "sps/text.h"

#include "test_util.h"

namespace qs {
namespace {

using testing_util::exactly;

const PS_type* row(int number) { return PS_types_begin() + (number - 1); }

// The name of a row for failure messages.
std::string name_of(const PS_type* t) {
  return t == unknown_PS_type() ? "fallback" : t->name;
}

// Recognition as described for the whole prolog: every row's pattern is
// searched in the whole text; the earliest match wins, ties go to the row
// earlier in the table.
const PS_type* searched_in_whole_text(const std::string& prolog) {
  const PS_type* best = nullptr;
  long best_position = 0;
  for (const PS_type* t = PS_types_begin(); t != PS_types_end(); ++t) {
    long position = -1;
    if (s1_matches_s2(prolog, t->creator_pattern, &position) &&
        (best == nullptr || position < best_position)) {
      best = t;
      best_position = position;
    }
  }
  return best == nullptr ? unknown_PS_type() : best;
}

TEST(PSTypes, TheSixProducersAndTheFallback) {
  struct Row {
    const char* name;
    const char* code;
    bool patched;
  };
  const Row rows[] = {
      {"Windows 3.11 PSCRIPT", "/EJ {} def\n", true},
      {"Windows 95 PSCRIPT, Version 4.0", "/LH {} def\n", false},
      {"Adobe PostScript Version 4.X", "/LH {} def\n", false},
      {"Windows PostScript Version 5 or higher", "/LH {} def\n", false},
      {"QuireStitch", "/showpage {} def\n", false},
      {"DevPS", "/EP{end cleartomark restore}def\n", false},
  };
  ASSERT_GE(PS_types_end() - PS_types_begin(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_STREQ(row(i + 1)->name, rows[i].name);
    EXPECT_STREQ(row(i + 1)->no_showpage_code, rows[i].code);
    EXPECT_EQ(row(i + 1)->patch != nullptr, rows[i].patched);
  }
  EXPECT_EQ(row(1)->patch, &patch_Windows311_PSCRIPT);
  EXPECT_EQ(PS_types_end()->name, nullptr);
  EXPECT_EQ(PS_types_end()->no_showpage_code, nullptr);
  EXPECT_EQ(PS_types_end()->patch, nullptr);

  const PS_type* u = unknown_PS_type();
  EXPECT_STREQ(u->name, "unknown source; >>>> THIS MAY NOT WORK <<<<");
  EXPECT_STREQ(u->no_showpage_code, "/showpage {} def\n");
  EXPECT_EQ(u->patch, nullptr);
  for (const PS_type* t = PS_types_begin(); t != PS_types_end(); ++t)
    EXPECT_NE(t, u);
}

// After the six specified rows and the four of other converters, three
// producers whose pages end with a plain showpage, and then the end row.
TEST(PSTypes, ProducersWithPlainShowpage) {
  ASSERT_EQ(PS_types_end() - PS_types_begin(), 13);
  const char* const names[] = {"groff", "dvips", "GNU a2ps"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(row(11 + i)->name, names[i]);
    EXPECT_STREQ(row(11 + i)->no_showpage_code, "/showpage {} def\n");
    EXPECT_EQ(row(11 + i)->patch, nullptr);
  }
  EXPECT_STREQ(row(10)->name, "cairo");
}

struct Recognition {
  const char* prolog;
  int expected;  // row number; 0 for the fallback
};

TEST(PSTypes, RecognitionByCreatorLine) {
  const std::string own = "%%Creator: QuireStitch, using input from:\n";
  const std::string filler(5000, 'x');
  const Recognition cases[] = {
      // Row 1 demands the line end right after PSCRIPT.
      {"%%Creator: Windows PSCRIPT\n", 1},
      {"%%Title: t\n%%Creator: Windows PSCRIPT\n%%Pages: 3\n", 1},
      {"%%Creator: Windows PSCRIPT 3.1\n", 0},
      {"%%Creator: Windows PSCRIPT", 0},
      {"%%Creator: windows PSCRIPT\n", 0},
      {"%%creator: Windows PSCRIPT\n", 0},
      {"%%Creator:Windows PSCRIPT\n", 0},
      // Not anchored: the match may begin inside a line.
      {"%%For: x %%Creator: Windows PSCRIPT\n", 1},
      // Row 2: its dots match any character, and the line ends after 4.0.
      {"%%Creator: PSCRIPT.DRV Version 4.0\n", 2},
      {"%%Creator: PSCRIPT_DRV Version 4x0\n", 2},
      {"%%Creator: PSCRIPT.DRV Version 4.0 (beta)\n", 0},
      {"%%Creator: PSCRIPT.DRV Version 4.01\n", 0},
      // Row 3 matches a prefix; its final dot needs one more character.
      {"%%Creator: ADOBEPS4.DRV Version 4.10\n", 3},
      {"%%Creator: ADOBEPS4.DRV Version 4.\n", 3},
      {"%%Creator: ADOBEPS4.DRV Version 4\n", 0},
      // Row 4: pscript and dll in either case, a literal dot, version 5 to 9.
      {"%%Creator: PScript5.dll Version 5.2\n", 4},
      {"%%Creator: pscript5.DLL Version 9\n", 4},
      {"%%Creator: PSCRIPT.DLL Version 5.2.2 and more\n", 4},
      {"%%Creator: PScript5.dll Version 4.0\n", 0},
      {"%%Creator: PScript5xdll Version 5.2\n", 0},
      {"%%Creator: PScript5\n.dll Version 5.2\n", 0},
      // Row 5, ahead of whatever the pages' producer wrote.
      {"%%Creator: QuireStitch, using input from:\n", 5},
      {"%%Creator: QuireStitch, using input from:\n"
       "%%Creator: Windows PSCRIPT\n",
       5},
      {"%%Creator: QuireStitch, using input from: x\n", 0},
      // Row 6, with and without parentheses around the company name.
      {"%%Creator: devps (Pipeline Associates, Inc.)\n", 6},
      {"%%Creator: devps Pipeline Associates, Inc.\n", 6},
      {"%%Creator: devps Pipeline Associates, Inc!\n", 6},
      {"%%Creator: devps (Pipeline Associates, Inc.) 3.1\n", 0},
      {"%%Creator: devps (Pipeline Associates, Inc.\n", 6},
      {"%%Creator: devps (Pipeline Associates)\n", 0},
      // Two matching creator lines: the one nearer the start wins, whatever
      // the rows' order.
      {"%%Creator: PSCRIPT.DRV Version 4.0\n%%Creator: Windows PSCRIPT\n", 2},
      {"%%Creator: Windows PSCRIPT\n%%Creator: PSCRIPT.DRV Version 4.0\n", 1},
      {"%%Creator: someone\n%%Creator: devps Pipeline Associates, Inc.\n", 6},
      // The same start in one line: the earlier row wins.
      {"%%Creator: ADOBEPS4.DRV Version 4.1 GPL Ghostscript (ps2write)\n", 3},
      {"%%Creator: PScript5.dll Version 5 GPL Ghostscript (ps2write)\n", 4},
      // A producer comment line ahead of the creator line it copied.
      {"%Produced by poppler pdftops version: 22.02.0\n"
       "%%Creator: PScript5.dll Version 5.2\n",
       9},
      // Rows 11 to 13: groff, dvips and a2ps with any version; nothing else
      // of their names.
      {"%%Creator: groff version 1.22.4\n", 11},
      {"%%Creator: groff version 1.23.0\n", 11},
      {"%%Creator: groff version 2\n", 11},
      {"%%Creator: groff version \n", 0},
      {"%%Creator: groff 1.22.4\n", 0},
      {"%%Creator: GNU groff version 1.22.4\n", 0},
      {"%%Creator: Groff version 1.22.4\n", 0},
      {"%%Creator: dvips(k) 2022.1 (TeX Live 2022)  Copyright 2022 Radical "
       "Eye Software\n", 12},
      {"%%Creator: dvips(k) 5.96.1 Copyright 2007 Radical Eye Software\n", 12},
      {"%%Creator: dvipsk 5.86 p1.5d Copyright 1996-2001 ASCII Corp.\n", 12},
      {"%%Creator: dvips 5.58f Copyright 1986, 1994 Radical Eye Software\n", 12},
      {"%%Creator: Dvips 5.58f\n", 0},
      {"%%Creator: pdvips\n", 0},
      {"%%Creator: a2ps version 4.14\n", 13},
      {"%%Creator: a2ps version 4.15.5\n", 13},
      {"%%Creator: a2ps 4.14\n", 0},
      {"%%Creator: a2ps version four\n", 0},
      {"%%Creator: GNU a2ps version 4.14\n", 0},
      // Read back as input, an output is the program's own, whatever made
      // its pages.
      {"%%Creator: QuireStitch, using input from:\n"
       "%%Creator: groff version 1.22.4\n",
       5},
      // No creator line at all, or an empty prolog.
      {"%%Title: report\n%%Pages: 4\n", 0},
      {"", 0},
  };
  for (const Recognition& c : cases) {
    SCOPED_TRACE(c.prolog);
    const PS_type* expected = c.expected == 0 ? unknown_PS_type() : row(c.expected);
    const PS_type* got = PS_type_of(c.prolog);
    EXPECT_EQ(name_of(got), name_of(expected));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, searched_in_whole_text(c.prolog));
  }
}

// Long prologs: many lines, creator-like lines that match nothing before the
// one that matches, and a match far from the start.
TEST(PSTypes, RecognitionInLongPrologs) {
  std::string lines;
  for (int i = 0; i < 2000; ++i)
    lines += "/p" + std::to_string(i) + " { pop } bind def\n";
  const std::string decoys =
      "%%Creator: Windows PSCRIPT 2\n% Creator: nobody\n%%Creator: \n";
  const std::vector<std::pair<std::string, const PS_type*>> cases = {
      {lines + decoys + "%%Creator: PScript5.dll Version 5.2\n" + lines, row(4)},
      {decoys + lines + "%%Creator: Windows PSCRIPT\n", row(1)},
      {lines + decoys + lines, unknown_PS_type()},
      {"%%Creator: Windows PSCRIPT 3\n" + lines +
           "%%Creator: devps (Pipeline Associates, Inc.)\n" +
           "%%Creator: PSCRIPT.DRV Version 4.0\n",
       row(6)},
  };
  for (const auto& [prolog, expected] : cases) {
    EXPECT_EQ(name_of(PS_type_of(prolog)), name_of(expected));
    EXPECT_EQ(PS_type_of(prolog), searched_in_whole_text(prolog));
  }
}

TEST(PSTypes, MatchPosition) {
  long position = -7;
  EXPECT_EQ(s1_matches_s2("abc\nxx%%Creator: a\n", "%%Creator: ", &position), 1);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(s1_matches_s2("ab ab", "b", &position), 1);
  EXPECT_EQ(position, 1);
  // No match: the position is left alone.
  position = -7;
  EXPECT_EQ(s1_matches_s2("abc", "x", &position), 0);
  EXPECT_EQ(position, -7);
  // Newline sensitivity: ".*" stops at a line end, "^" matches after one.
  EXPECT_EQ(s1_matches_s2("a\nb", "a.*b", &position), 0);
  EXPECT_EQ(s1_matches_s2("a\nb", "^b", &position), 1);
  EXPECT_EQ(position, 2);
  // Case-sensitive.
  EXPECT_EQ(s1_matches_s2("ABC", "abc", &position), 0);
}

TEST(PSTypesDeathTest, FaultyPattern) {
  const char* pattern = "%%Creator: (unclosed";
  regex_t re;
  int code = regcomp(&re, pattern, REG_EXTENDED | REG_NEWLINE);
  ASSERT_NE(code, 0);
  char description[256];
  regerror(code, &re, description, sizeof description);
  long position = 0;
  EXPECT_EXIT(s1_matches_s2("%%Creator: x\n", pattern, &position),
              testing::ExitedWithCode(1),
              exactly(std::string(">>>> PROGRAM ERROR: PS type pattern /") +
                      pattern + "/ in error: " + description + "\n"));
}

Text text(const char* s) { return Text::owning(s); }

TEST(PatchTxt, FirstOccurrenceInPlace) {
  struct Case {
    const char* before;
    const char* commands;
    const char* replacement;
    const char* after;
  };
  const Case cases[] = {
      {"a XY b XY c", "XY", "", "a  b XY c"},
      {"a XY b", "XY", "Z", "a Z b"},
      {"abcabc", "bc", "xy", "axyabc"},  // as long as the commands
      {"XY", "XY", "", ""},
      {"no commands here", "XY", "", "no commands here"},
      {"abc", "", "", "abc"},  // empty commands match nowhere
      {"", "XY", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Text t = text(c.before);
    patch_txt(t, c.commands, c.replacement, 0);
    EXPECT_TRUE(t.present());
    EXPECT_EQ(t.str(), c.after);
  }
  Text absent;
  patch_txt(absent, "XY", "", 0);
  EXPECT_FALSE(absent.present());
}

// A text that is a view into input bytes is changed in its own copy; the
// input bytes stay as they were, and a text without the commands stays a view.
TEST(PatchTxt, ViewsOfTheInput) {
  const std::string input = "one\nXY\ntwo\n";
  Text t = Text::view_of(input);
  patch_txt(t, "QQ", "", 0);
  EXPECT_FALSE(t.owned());
  EXPECT_EQ(t.str(), input);
  patch_txt(t, "XY\n", "", 0);
  EXPECT_EQ(t.str(), "one\ntwo\n");
  EXPECT_EQ(input, "one\nXY\ntwo\n");
}

TEST(PatchTxtDeathTest, ReplacementLongerThanCommands) {
  const std::string message =
      ">>>> REPLACEMENT ERROR: replacement of commands is longer than "
      "commands\n";
  // The guard comes before the search: it fires without the commands in the
  // text, and for an absent text.
  const char* texts[] = {"abc XY", "abc"};
  for (const char* s : texts) {
    EXPECT_EXIT(
        {
          Text t = text(s);
          patch_txt(t, "XY", "XYZ", 0);
        },
        testing::ExitedWithCode(1), exactly(message));
  }
  EXPECT_EXIT(
      {
        Text t;
        patch_txt(t, "", "x", 0);
      },
      testing::ExitedWithCode(1), exactly(message));
}

constexpr const char kSV[] = "SVDoc restore /SVDoc save def\n";

SPS_doc windows311_doc(const std::vector<const char*>& pages,
                       const char* trailer) {
  SPS_doc doc;
  doc.first_line = text("%!PS-Adobe-3.0\n");
  doc.prolog = text("%%Creator: Windows PSCRIPT\nx\nSVDoc restore /SVDoc save def\n");
  doc.setup = text("y\nSVDoc restore /SVDoc save def\nSVDoc restore\n");
  for (const char* p : pages) {
    SPS_page page;
    page.log_page_number = static_cast<std::int32_t>(doc.pages.size() + 1);
    if (p != nullptr) page.text = text(p);
    doc.pages.push_back(std::move(page));
  }
  doc.page_count = static_cast<std::int32_t>(doc.pages.size());
  if (trailer != nullptr) doc.trailer = text(trailer);
  return doc;
}

TEST(PatchWindows311, PageTexts) {
  const std::string sv = kSV;
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      // The line goes, with the line end before it kept.
      {"a\n" + sv + "b\n", "a\nb\n"},
      // Twice: only the first goes.
      {"a\n" + sv + sv + "b\n" + sv, "a\n" + sv + "b\n" + sv},
      // As the first line of the page text nothing stands before it, so the
      // next occurrence with a line end before it is the one removed.
      {sv + "a\n", sv + "a\n"},
      {sv + "a\n" + sv, sv + "a\n"},
      // Without its own line end, or as part of a longer line.
      {"a\nSVDoc restore /SVDoc save def", "a\nSVDoc restore /SVDoc save def"},
      {"a\nSVDoc restore /SVDoc save def 1\n",
       "a\nSVDoc restore /SVDoc save def 1\n"},
      {"a\nb\n", "a\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    SPS_doc doc = windows311_doc({c.before.c_str()}, "%%EOF\n");
    patch_Windows311_PSCRIPT(doc);
    EXPECT_EQ(doc.pages[0].text.str(), c.after);
  }
}

TEST(PatchWindows311, EveryPageTrailerNotHeadOrSetup) {
  const std::string page = std::string("p\n") + kSV + "q\n";
  SPS_doc doc = windows311_doc({page.c_str(), nullptr, page.c_str()},
                               "SVDoc restore\n%%EOF\n");
  const std::string prolog(doc.prolog.str());
  const std::string setup(doc.setup.str());
  patch_Windows311_PSCRIPT(doc);
  EXPECT_EQ(doc.pages[0].text.str(), "p\nq\n");
  EXPECT_FALSE(doc.pages[1].text.present());
  EXPECT_EQ(doc.pages[2].text.str(), "p\nq\n");
  EXPECT_EQ(doc.trailer.str(), "%%EOF\n");
  EXPECT_EQ(doc.prolog.str(), prolog);
  EXPECT_EQ(doc.setup.str(), setup);
  EXPECT_EQ(doc.page_count, 3);
}

TEST(PatchWindows311, Trailers) {
  struct Case {
    const char* before;  // null: absent
    const char* after;
  };
  const Case cases[] = {
      {"SVDoc restore\n%%EOF\n", "%%EOF\n"},
      // Not at a line start: the rest of its line is joined with the next.
      {"end SVDoc restore\n%%EOF\n", "end %%EOF\n"},
      {"SVDoc restore\nSVDoc restore\n", "SVDoc restore\n"},
      {"SVDoc restore %%EOF\n", "SVDoc restore %%EOF\n"},
      {"%%EOF\n", "%%EOF\n"},
      {"", ""},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before == nullptr ? "absent" : c.before);
    SPS_doc doc = windows311_doc({"a\n"}, c.before);
    patch_Windows311_PSCRIPT(doc);
    ASSERT_EQ(doc.trailer.present(), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(doc.trailer.str(), c.after);
    }
  }
}

}  // namespace
}  // namespace qs
