// The output files: their names, creation and closing, the head of every
// output, and the closing report.
#ifndef QS_APP_OUTFILES_H
#define QS_APP_OUTFILES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/settings.h"
#include "sps/document.h"
#include "sps/output.h"

namespace qs {

struct named_ps_out {
  std::string path;  // no length cap: any name the system accepts
  SPS_out out;
};

// Composes base[_suffix].ps, creates the file and starts its stream; ends
// the program when it cannot be created.
void open_named_ps_out(const std::string& base, const char* suffix,
                       named_ps_out& np);
// Closes the file; on a write error (a failed write, flush or close) removes
// it and ends the program.
void close_named_ps_out(named_ps_out& np);
void write_header(SPS_out& out, const SPS_doc& doc, char progtype);

// The closing report on standard output.
void report_about_files(char progtype, const named_ps_out& np_front,
                        const named_ps_out& np_back, bool one_stream,
                        bool list_requested, std::int64_t sheets,
                        std::int64_t signatures);

// Characters of the path up to and including its last separator; 0 if none.
std::size_t path_length(const char* path);
int is_file_name_separator(char c);

}  // namespace qs

#endif
