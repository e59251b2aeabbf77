// The PDF module: the PDF way of a run (see pdf_run.h). Everything else it
// uses is the executable's own, so that a run has one set of settings, one
// registry of temporaries and one way to end.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/outfiles.h"
#include "app/pdf_run.h"
#include "app/placed_pages.h"
#include "base/fatal.h"
#include "base/pagesel.h"
#include "pdf/pdf_doc.h"
#include "pdf/pdf_sheets.h"
#include "plan/actions.h"
#include "plan/wr2upsh.h"

namespace qs {

namespace {

// Writes the stream's document into the temporary and closes it; on a write
// error ends the program, and no output of the run is published.
void close_named_pdf_out(named_pdf_out& np, PDF_sheets& writer, Stream stream) {
  const bool written = writer.write(stream, np.file);
  const bool closed = std::fclose(np.file) == 0;
  np.file = nullptr;
  // The temporaries go at the exit, as for PostScript.
  if (!written || !closed) fatal_with(kWriteErrorRemoved, {np.path});
}

int run_PDF_here(const RunSettings& s, const Action& action,
                 const std::vector<std::string>& names, const InputRef& first,
                 RunState& state) {
  PDF_doc pdf;
  read_PDF_files(names, first, pdf, state);
  const SPS_doc pages = page_table(pdf);

  const bool one_file = s.d_flag != 0;
  const std::string front_name = output_name(s.outname, one_file ? "" : "2", ".pdf");
  const std::string back_name =
      one_file ? std::string() : output_name(s.outname, "1", ".pdf");
  refuse_input_as_output(front_name, state);
  if (!one_file) refuse_input_as_output(back_name, state);
  std::fflush(stdout);

  named_pdf_out np_front;
  named_pdf_out np_back;
  open_named_pdf_out(front_name, np_front);
  if (!one_file) open_named_pdf_out(back_name, np_back);

  PDF_sheets writer(pdf, s.measurements, s.left_page_upside_down,
                    s.right_page_upside_down, one_file);
  PlacedPages placed(writer, pages);
  PlanContext context{s, pages, placed};
  std::int64_t signatures = 0;
  const std::int64_t sheets = action.plan(context, signatures);

  close_named_pdf_out(np_front, writer, Stream::kFront);
  if (!one_file) close_named_pdf_out(np_back, writer, Stream::kBack);
  if (!s.selection.given && placed.not_placed() > 0)
    warn_about_unprinted_pages(placed.not_placed());
  if (one_file)
    publish_named_pdf_outs({&np_front});
  else
    publish_named_pdf_outs({&np_front, &np_back});

  report_about_files(s.progtype, np_front.path, np_back.path, one_file,
                     singleton_list_requested(s.selection) != 0, sheets,
                     signatures);
  close_standard_output();
  return kExitSuccess;
}

}  // namespace

}  // namespace qs

extern "C" int qs_run_PDF(const qs::RunSettings& s, const qs::Action& action,
                          const std::vector<std::string>& names,
                          const qs::InputRef& first, qs::RunState& state) {
  // No exception leaves the module: each ends the run here, as in run().
  try {
    return qs::run_PDF_here(s, action, names, first, state);
  } catch (const std::bad_alloc&) {
    qs::fatal(qs::kRunOutOfMemory);
  } catch (const std::exception& e) {
    qs::fatal_with(qs::kRunFailed, {e.what()});
  }
}
