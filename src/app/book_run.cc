#include "app/book_run.h"

#include <cstdio>

#include "app/outfiles.h"
#include "app/placed_pages.h"
#include "base/fatal.h"
#include "base/pagesel.h"
#include "plan/second_pass.h"
#include "plan/wr2upsh.h"
#include "plan/wrbound.h"

namespace qs {

int run_book(const RunSettings& s, const Action& action, const SPS_doc& pages,
             BookFiles& files, const RunState& state) {
  const bool one_file = s.d_flag != 0;
  const char* extension = files.extension();
  const std::string front_name =
      output_name(s.outname, one_file ? "" : "2", extension);
  const std::string back_name =
      one_file ? std::string() : output_name(s.outname, "1", extension);
  // What the flags ask of the document, before any output exists.
  check_keep_last(s, pages);
  if (action.letter == 'B') check_creep(s, pages.page_count);
  refuse_input_as_output(front_name, state);
  if (!one_file) refuse_input_as_output(back_name, state);
  // Nothing of the inputs' report may wait in the buffer while the outputs
  // are written: an input that changes ends the run without stdio.
  std::fflush(stdout);

  files.open(front_name, back_name);
  // The file printed second, psprint_2, backwards when the printer's
  // second pass wants it so.
  ReversedStream reversed(files.sheets(), Stream::kFront);
  PlacedPages placed(reverses_second_pass(s) ? reversed : files.sheets(), pages);
  PlanContext context{s, pages, placed};
  std::int64_t signatures = 0;
  const std::int64_t sheets = action.plan(context, signatures);
  placed.finish();

  const bool written = sheets > 0 || files.writes_empty_books();
  // A book of no sheet that is no document leaves its temporaries unused;
  // they go with the files.
  if (written) files.close();
  if (!s.selection.given && placed.not_placed() > 0)
    warn_about_unprinted_pages(placed.not_placed());
  if (written) {
    files.publish();
    if (s.book.test_sheet != TestSheet::kNone)
      report_test_sheet(action, front_name, back_name, one_file);
    else
      report_about_files(action, front_name, back_name, one_file,
                         singleton_list_requested(s.selection) != 0, sheets,
                         signatures);
  } else {
    report_no_book(action);
  }
  close_standard_output();
  return kExitSuccess;
}

}  // namespace qs
