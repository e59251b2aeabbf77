// The test sheet: the one sheet of a booklet of four pages, imposed as a
// bound book with every option of the run, whose pages say where they were
// meant to land. Printed and folded, it shows whether the printer needs
// --flip, --second-pass or --back-shift: a page upside down, out of its
// place or shifted against the others.
//
// Each page shows its number in the folded booklet, which side of the sheet
// and which half of it the program put it on, the file and place it is
// printed from, an arrow to the edge of its side that the printer takes in
// first (the top of the side as the file prints it), "this way up", and
// marks in its corners: against the light, those of the two sides meet
// when the back side lies where it should.
// The labels come from the planner and the side geometry of the run, so
// that --rtl, -l, -r and the turned back sides show as they print.
#ifndef QS_PLAN_TEST_SHEET_H
#define QS_PLAN_TEST_SHEET_H

#include <array>
#include <string>
#include <vector>

#include "base/settings.h"
#include "impose/placement.h"
#include "sps/document.h"

namespace qs {

constexpr int kTestSheetPages = 4;

// What a page of the test sheet is drawn with, in points of a page of the
// paper's size: texts in Helvetica from their left end on the base line,
// and filled polygons.
struct TestText {
  double x, y, size;
  std::string text;  // any bytes: string_literal escapes them
};
struct TestShape {
  std::vector<std::array<double, 2>> points;
};
struct TestPage {
  std::vector<TestText> texts;
  std::vector<TestShape> shapes;
};

// The run's settings for the book of the test sheet: no blank pages, one
// signature, every page.
RunSettings test_sheet_settings(const RunSettings& s);

// The four pages of the test sheet of `s` (its test_sheet_settings), for
// the files `front` and `back` (empty with one file), by their display names.
std::vector<TestPage> test_sheet_pages(const RunSettings& s, const std::string& front,
                                       const std::string& back);

// `text` as a string of PostScript or PDF, in its parentheses: the same
// escapes serve both.
std::string string_literal(const std::string& text);

// A document of empty pages with numbers 1 to 4, for the planner.
SPS_doc test_sheet_table();

}  // namespace qs

#endif
