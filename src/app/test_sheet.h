// The run of --test-sheet: the four pages of the test sheet made in the
// chosen format (a small DSC document here, a PDF document in the PDF
// module) and imposed as every book is, into the usual output files.
#ifndef QS_APP_TEST_SHEET_H
#define QS_APP_TEST_SHEET_H

#include <string>
#include <vector>

#include "base/settings.h"
#include "plan/test_sheet.h"

namespace qs {

// Writes the test sheet of the run; returns the exit status.
int run_test_sheet(const RunSettings& s, RunState& state);

// The pages of the test sheet of `t` (test_sheet_settings) written with
// `extension`: the labels name the files as the report does.
std::vector<TestPage> test_sheet_pages_for(const RunSettings& t, const char* extension);

}  // namespace qs

#endif
