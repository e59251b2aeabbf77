#include "app/book_run.h"

#include <cstdio>

#include "app/outfiles.h"
#include "app/placed_pages.h"
#include "app/plan_files.h"
#include "base/fatal.h"
#include "base/pagesel.h"
#include "plan/second_pass.h"
#include "plan/wr2upsh.h"
#include "plan/wrbound.h"

namespace qs {

namespace {

// What the flags ask of the document, and names that are inputs: checked
// before any output exists.
void check_before_writing(const RunSettings& s, const Action& action,
                          const SPS_doc& pages, const std::string& front_name,
                          const std::string& back_name, const RunState& state) {
  check_keep_last(s, pages);
  if (action.letter == 'B') check_creep(s, pages.page_count);
  refuse_input_as_output(front_name, state);
  if (!back_name.empty()) refuse_input_as_output(back_name, state);
  if (s.book.plan && !s.book.plan_svg.empty())
    refuse_input_as_output(s.book.plan_svg, state);
}

// The files of a book that was planned: published, and the report.
void finish_book(const RunSettings& s, const Action& action, BookFiles& out,
                 PlanFiles& plan, const std::string& front_name,
                 const std::string& back_name, std::int64_t sheets,
                 std::int64_t signatures) {
  const bool one_file = back_name.empty();
  const bool list = singleton_list_requested(s.selection) != 0;
  if (s.book.plan) {
    // The plan is out before its picture takes its name.
    plan.print(list, sheets, signatures);
    out.publish();
    return;
  }
  out.publish();
  if (s.book.test_sheet != TestSheet::kNone)
    report_test_sheet(action, front_name, back_name, one_file);
  else
    report_about_files(action, front_name, back_name, one_file, list, sheets,
                       signatures);
}

}  // namespace

int run_book(const RunSettings& s, const Action& action, const SPS_doc& pages,
             BookFiles& files, const RunState& state) {
  const bool one_file = s.d_flag != 0;
  const char* extension = files.extension();
  const std::string front_name =
      output_name(s.outname, one_file ? "" : "2", extension);
  const std::string back_name =
      one_file ? std::string() : output_name(s.outname, "1", extension);
  check_before_writing(s, action, pages, front_name, back_name, state);
  // The plan stands where the files stand: every writer in front of its
  // recorder acts as in the book, and nothing of the book is written.
  PlanFiles plan(s, action, pages, extension);
  BookFiles& out = s.book.plan ? plan : files;
  // Nothing of the inputs' report may wait in the buffer while the outputs
  // are written: an input that changes ends the run without stdio.
  std::fflush(stdout);

  out.open(front_name, back_name);
  // The file printed second, psprint_2, backwards when the printer's
  // second pass wants it so.
  ReversedStream reversed(out.sheets(), Stream::kFront);
  PlacedPages placed(reverses_second_pass(s) ? reversed : out.sheets(), pages);
  PlanContext context{s, pages, placed};
  std::int64_t signatures = 0;
  const std::int64_t sheets = action.plan(context, signatures);
  placed.finish();

  const bool written = sheets > 0 || out.writes_empty_books();
  // A book of no sheet that is no document leaves its temporaries unused;
  // they go with the files.
  if (written) out.close();
  if (!s.selection.given && placed.not_placed() > 0)
    warn_about_unprinted_pages(placed.not_placed());
  if (written)
    finish_book(s, action, out, plan, front_name, back_name, sheets, signatures);
  else
    report_no_book(action);
  close_standard_output();
  return kExitSuccess;
}

}  // namespace qs
