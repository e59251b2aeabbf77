#include "app/outfiles.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "plan/actions.h"
#include "sps/input_buffer.h"

namespace qs {

void open_named_ps_out(const std::string& base, const char* suffix,
                       named_ps_out& np) {
  np.path = base;
  if (*suffix != '\0') np.path += "_";
  np.path += suffix;
  np.path += ".ps";
  // The output may name an input that is still mapped: a new file takes the
  // name, and the bytes being placed stay where they are.
  struct stat st;
  if (stat(np.path.c_str(), &st) == 0 &&
      InputBuffer::maps_file(st.st_dev, st.st_ino) &&
      std::remove(np.path.c_str()) != 0)
    fatal_with(kCannotCreateOutput, {np.path});
  std::FILE* f = std::fopen(np.path.c_str(), "w");
  if (f == nullptr)
    fatal_with(kCannotCreateOutput, {np.path});
  open_SPS(f, np.out);
}

void close_named_ps_out(named_ps_out& np) {
  close_SPS(np.out);
  if (np.out.write_errors() != 0) {
    std::remove(np.path.c_str());
    fatal_with(kWriteErrorRemoved, {np.path});
  }
}

void write_header(SPS_out& out, const SPS_doc& doc, char progtype) {
  put_prolog(out, doc, find_action(progtype)->writes_own_ID ? own_ID : nullptr);
}

void report_about_files(char progtype, const named_ps_out& np_front,
                        const named_ps_out& np_back, bool one_stream,
                        bool list_requested, std::int64_t sheets,
                        std::int64_t signatures) {
  const Action& action = *find_action(progtype);
  std::printf("`%s' produced", action.report_name);
  if (one_stream)
    std::printf(" one file, `%s'", np_front.path.c_str());
  else
    std::printf(" the files `%s' and `%s'", np_back.path.c_str(),
                np_front.path.c_str());
  std::printf(".\n");
  std::printf("%s", one_stream ? "This file prints" : "These files print");
  if (sheets == 0) {
    std::printf(" nothing, since the input file did not");
    std::printf(" contain the requested pages");
  } else if (list_requested) {
    if (sheets == 1)
      std::printf(" 1 sheet of paper");
    else
      std::printf(" %" PRId64 " separate sheets of paper", sheets);
  } else {
    if (action.counts_signatures)
      std::printf(" %" PRId64 " signature%s, requiring", signatures,
                  signatures == 1 ? "" : "s");
    std::printf(" %" PRId64 " sheet%s of paper", sheets, sheets == 1 ? "" : "s");
  }
  std::printf(".\n");
}

int is_file_name_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

std::size_t path_length(const char* path) {
  for (std::size_t i = std::strlen(path); i > 0; --i)
    if (is_file_name_separator(path[i - 1])) return i;
  return 0;
}

}  // namespace qs
