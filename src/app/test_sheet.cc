/*
 * Builds the test sheet as a small in-memory PostScript document and sends it through the same
 * book run as real input, or passes the job to the PDF run. Page shapes and texts become
 * PostScript code, with labels taken from the output names.
 */
#include "app/test_sheet.h"

#include <cstdio>

#include "app/book_run.h"
#include "app/outfiles.h"
#include "app/pdf_run.h"
#include "app/ps_book.h"
#include "plan/actions.h"

namespace qs {

namespace {

std::string number(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.2f", v);
  return t;
}

// One page in PostScript, ended by its showpage.
std::string page_text(const TestPage& p) {
  std::string t;
  for (const TestShape& s : p.shapes) {
    t += "newpath";
    // The first point starts the path and the others extend it: points (0,0) and (72,0) give "0.00
    // 0.00 moveto 72.00 0.00 lineto". The closepath after the loop joins the last point to the
    // first.
    for (std::size_t i = 0; i < s.points.size(); ++i)
      t += " " + number(s.points[i][0]) + " " + number(s.points[i][1]) +
           (i == 0 ? " moveto" : " lineto");
    t += " closepath fill\n";
  }
  for (const TestText& x : p.texts)
    t += "/Helvetica findfont " + number(x.size) + " scalefont setfont " +
         number(x.x) + " " + number(x.y) + " moveto " + string_literal(x.text) +
         " show\n";
  return t + "showpage\n";
}

// The test sheet's pages as a DSC document of its own.
SPS_doc test_sheet_document(const std::vector<TestPage>& pages) {
  SPS_doc doc;
  doc.first_line = Text::owning("%!PS-Adobe-3.0\n");
  doc.prolog = Text::owning("%%Title: test sheet\n%%Pages: 4\n%%EndComments\n");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    doc.pages.emplace_back();
    doc.pages.back().text = Text::owning(page_text(pages[i]));
    doc.pages.back().log_page_number = static_cast<std::int32_t>(i + 1);
  }
  doc.page_count = static_cast<std::int32_t>(pages.size());
  doc.trailer = Text::owning("%%EOF\n");
  return doc;
}

}  // namespace

std::vector<TestPage> test_sheet_pages_for(const RunSettings& t, const char* extension) {
  const bool one_file = t.d_flag != 0;
  // Drops the folder from the output path, so that the label holds the bare file name.
  auto shown = [&](const char* suffix) {
    const std::string path = output_name(t.outname, suffix, extension);
    return path.substr(path_length(path.c_str()));
  };
  // A one-file book passes an empty second name; a two-file book names the "2" file first, then
  // the "1" file.
  return test_sheet_pages(t, shown(one_file ? "" : "2"),
                          one_file ? std::string() : shown("1"));
}

int run_test_sheet(const RunSettings& s, RunState& state) {
  // Kept in a local because PsBookFiles stores a reference to the settings, not a copy.
  const RunSettings t = test_sheet_settings(s);
  const Action& action = *find_action('B');
  // The PDF way gets no names and a null first input, and leaves before the PostScript document is
  // built.
  if (s.book.test_sheet == TestSheet::kPDF) return run_PDF(t, action, {}, nullptr, state);
  SPS_doc doc = test_sheet_document(test_sheet_pages_for(t, ".ps"));
  // PsBookFiles keeps just the pointer to this code, which a string literal keeps valid for the
  // whole run.
  PsBookFiles files(t, action, doc, "/showpage {} def\n");
  const int status = run_book(t, action, doc, files, state);
  free_SPS(doc);
  return status;
}

}  // namespace qs
