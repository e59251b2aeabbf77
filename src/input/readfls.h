// The input stage: every named input read, tested, recognised, reported,
// patched and compared with the first, then all pages merged.
#ifndef QS_INPUT_READFLS_H
#define QS_INPUT_READFLS_H

#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "sps/document.h"
#include "sps/input_buffer.h"

namespace qs {

// The first bytes of every PDF document.
constexpr std::string_view kPDFMagic = "%PDF-";

// Whether an input is a PDF document: its first bytes are "%PDF-". Every
// other input is taken for PostScript.
bool is_PDF_input(std::string_view bytes);

// The bytes of one input ("-" is standard input, readable once a run:
// `state` records it, and the identity of every input); ends the program
// when it cannot be opened or read.
InputRef open_input(const std::string& name, RunState& state);

// Reads the inputs into `document`, which takes the first input's head and
// trailer and every page of every input, moved, not copied. Sets
// `doc_no_showpage_code` from the first input's producer. `first`, when
// given, holds the first input's bytes, already opened. Ends the program on
// any error, and on a PDF input among them.
void read_SPS_files(const std::vector<std::string>& names, SPS_doc& document,
                    const char** doc_no_showpage_code, RunState& state,
                    const InputRef& first = nullptr);

}  // namespace qs

#endif
