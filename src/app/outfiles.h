// The output files: their names, creation, closing and publication, the
// head of every output, and the closing report.
//
// Each output is written to a temporary next to its final name and renamed
// to that name only when every output of the run is complete: a failed or
// interrupted run leaves the files of an earlier run as they were.
#ifndef QS_APP_OUTFILES_H
#define QS_APP_OUTFILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_output.h"
#include "base/settings.h"
#include "plan/actions.h"
#include "sps/document.h"
#include "sps/output.h"

namespace qs {

struct named_ps_out {
  std::string path;  // no length cap: any name the system accepts
  PendingOutput pending;  // the temporary written until publication
  SPS_out out;
};

// base[_suffix].ps, or with another extension (".pdf").
std::string output_name(const std::string& base, const char* suffix,
                        const char* extension = ".ps");
// Ends the program when the name is that of an input (before any output
// is created).
void refuse_input_as_output(const std::string& path, const RunState& state);
// Creates the file's temporary and starts its stream; ends the program when
// the final name cannot be taken.
void open_named_ps_out(const std::string& path, named_ps_out& np);
// Closes the file; on a write error (a failed write, flush or close) ends
// the program, and no output of the run is published.
void close_named_ps_out(named_ps_out& np);
// Gives the closed files their final names, the front file (the first of
// `files`) last; ends the program when a name cannot be taken, with none
// published.
void publish_named_ps_outs(const std::vector<named_ps_out*>& files);
// `setup_feature`: lines at the end of the setup section (see put_prolog).
void write_header(SPS_out& out, const SPS_doc& doc, const Action& action,
                  std::string_view setup_feature = {});

// A PDF output: its temporary is created when the run's outputs are, and
// written whole when it is closed.
struct named_pdf_out {
  std::string path;
  PendingOutput pending;
  std::FILE* file = nullptr;
};

// Creates the file's temporary; ends the program when the final name cannot
// be taken.
void open_named_pdf_out(const std::string& path, named_pdf_out& np);
// (Its closing, with the PDF writer, is in pdf_run.cc.)
// publish_named_ps_outs for PDF outputs, the front file first in `files`.
void publish_named_pdf_outs(const std::vector<named_pdf_out*>& files);

// The warning for pages not printed because their labels lie outside the
// default page range (no -p given).
void warn_about_unprinted_pages(std::int64_t count);

// The closing report on standard output; `front` and `back` are the final
// names of the front and back files.
void report_about_files(const Action& action, const std::string& front,
                        const std::string& back, bool one_stream,
                        bool list_requested, std::int64_t sheets,
                        std::int64_t signatures);
// The report of a test sheet, with how to print it.
void report_test_sheet(const Action& action, const std::string& front,
                       const std::string& back, bool one_stream);
// The report when no file is written: a PDF book of no page is no document.
void report_no_book(const Action& action);

// Ends standard output; a write that failed there, now or earlier, ends the
// program with the system's reason.
void close_standard_output();

// Characters of the path up to and including its last separator; 0 if none.
std::size_t path_length(const char* path);
int is_file_name_separator(char c);

}  // namespace qs

#endif
