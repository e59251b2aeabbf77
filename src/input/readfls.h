// The input stage: every named input read, tested, recognised, reported,
// patched and compared with the first, then all pages merged.
#ifndef QS_INPUT_READFLS_H
#define QS_INPUT_READFLS_H

#include <string>
#include <vector>

#include "base/settings.h"
#include "sps/document.h"

namespace qs {

// Reads the inputs ("-" is standard input, readable once a run: `state`
// records it) into `document`, which takes the first input's head and
// trailer and every page of every input, moved, not copied. Sets `doc_no_showpage_code` from the first
// input's producer. Ends the program on any error.
void read_SPS_files(const std::vector<std::string>& names, SPS_doc& document,
                    const char** doc_no_showpage_code, RunState& state);

}  // namespace qs

#endif
