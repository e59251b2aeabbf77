// The PDF way of a run, steps 4 to 7: the same planners, the PDF sheet
// writer, and the same files with ".pdf" for ".ps", each written whole at
// its close and all published together.
//
// Its code, with libqpdf under it, is the PDF module: a file beside the
// program, checked against the digest built into it (pdf_module.cc). A
// deliverable loads it only when its first input is a PDF document, so
// that a run on PostScript loads neither libqpdf nor the libraries under
// it. A binary with the module's code linked in (the tests, the fuzz
// targets) calls it directly.
#ifndef QS_APP_PDF_RUN_H
#define QS_APP_PDF_RUN_H

#include <string>
#include <vector>

#include "base/settings.h"
#include "plan/actions.h"
#include "sps/input_buffer.h"

namespace qs {

// Loads the module if need be and runs the PDF way; ends the program when
// the module cannot be loaded.
int run_PDF(const RunSettings& s, const Action& action,
            const std::vector<std::string>& names, const InputRef& first,
            RunState& state);

using RunPDFEntry = int (*)(const RunSettings& s, const Action& action,
                            const std::vector<std::string>& names,
                            const InputRef& first, RunState& state);

}  // namespace qs

// The module's entry: the PDF way itself (pdf_run.cc).
extern "C" int qs_run_PDF(const qs::RunSettings& s, const qs::Action& action,
                          const std::vector<std::string>& names,
                          const qs::InputRef& first, qs::RunState& state);

#endif
