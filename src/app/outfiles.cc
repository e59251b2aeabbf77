/*
 * Takes an output from its name to its final place and prints the messages that end a run. A named
 * output passes through open, close and publish in that order: opening ties a stream to a pending
 * temporary, closing settles whether its bytes were written, and publishing renames the
 * temporaries together. The PostScript and PDF outputs share the publishing step through one
 * template, while only the PostScript close is done here. Failures end in fatal or fatal_with, so
 * callers get no status to test. The reports go to stdout through printf unchecked, and
 * close_standard_output finds out afterwards whether they arrived.
 */
#include "app/outfiles.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "plan/actions.h"

namespace qs {

// An empty suffix adds no underscore: base "book" with suffix "front" and ".ps" gives
// "book_front.ps", with "" it gives "book.ps". The suffix is dereferenced at once, so it must not
// be null.
std::string output_name(const std::string& base, const char* suffix,
                        const char* extension) {
  std::string path = base;
  if (*suffix != '\0') path += "_";
  path += suffix;
  path += extension;
  return path;
}

void refuse_input_as_output(const std::string& path, const RunState& state) {
  if (names_an_input(path, state.inputs)) fatal_with(kOutputIsInput, {path});
}

void open_named_ps_out(const std::string& path, named_ps_out& np) {
  np.path = path;
  if (!create_pending_output(path, np.pending))
    fatal_with(kCannotCreateOutput, {path});
  std::FILE* f = fdopen(np.pending.fd, "w");
  if (f == nullptr) fatal_with(kCannotCreateOutput, {path});
  np.pending.fd = -1;  // the stream's now
  open_SPS(f, np.out);
}

void close_named_ps_out(named_ps_out& np) {
  // The error count is read only after close_SPS, since buffered bytes may fail as late as the
  // last flush or the close.
  close_SPS(np.out);
  // The temporaries go at the exit: this one, and the other file's, which
  // is not published without its partner.
  if (np.out.write_errors() != 0) fatal_with(kWriteErrorRemoved, {np.path});
}

namespace {

// The temporaries renamed, the front file (the first of `files`) last.
template <typename Named>
void publish_named_outs(const std::vector<Named*>& files) {
  std::vector<PendingOutput*> order;
  // The index is tested before it is decremented, so the unsigned count stops at 0 without
  // wrapping. For {front, back} the order becomes back, front: once the front file has its name,
  // the other has its own too.
  for (std::size_t i = files.size(); i-- > 0;) order.push_back(&files[i]->pending);
  int failed = publish_pending_outputs(order);
  // The result is an index into the reversed `order`, not into `files`; a negative one means that
  // all names were taken.
  if (failed >= 0)
    fatal_with(kCannotCreateOutput, {order[static_cast<std::size_t>(failed)]->final_path});
}

}  // namespace

void publish_named_ps_outs(const std::vector<named_ps_out*>& files) {
  publish_named_outs(files);
}

void open_named_pdf_out(const std::string& path, named_pdf_out& np) {
  np.path = path;
  if (!create_pending_output(path, np.pending))
    fatal_with(kCannotCreateOutput, {path});
  np.file = fdopen(np.pending.fd, "w");
  if (np.file == nullptr) fatal_with(kCannotCreateOutput, {path});
  np.pending.fd = -1;  // the stream's now
}

void publish_named_pdf_outs(const std::vector<named_pdf_out*>& files) {
  publish_named_outs(files);
}

// A count of 0 would take the plural branch and still print a warning, so the caller has to test
// for it first.
void warn_about_unprinted_pages(std::int64_t count) {
  if (count == 1) {
    std::printf("Warning: 1 page is not printed: its label lies outside\n");
    std::printf("\tthe default page range 0 to 30000; -p selects it.\n");
  } else {
    std::printf("Warning: %" PRId64 " pages are not printed: their labels lie outside\n",
                count);
    std::printf("\tthe default page range 0 to 30000; -p selects them.\n");
  }
}

// Flushing comes first, so that the bytes still buffered are with the system before the descriptor
// check. Of several failures the first known reason is kept. If only the stream's error flag is
// set, by an earlier write, no errno belongs to it and the message goes out without a reason.
void close_standard_output() {
  bool failed = std::ferror(stdout) != 0;
  int reason = 0;
  // A failed write keeps its bytes: flushing again shows the reason.
  if (std::fflush(stdout) != 0) {
    failed = true;
    reason = errno;
  }
  // A file system that reports a failed write only when a descriptor of
  // the file is closed tells it here; the descriptor itself stays.
  int copy = dup(STDOUT_FILENO);
  if (copy >= 0 && close(copy) != 0 && !failed) {
    failed = true;
    reason = errno;
  }
  if (!failed) return;
  std::string message = kStdoutWriteError;
  if (reason != 0) message += std::string(std::strerror(reason)) + "\n";
  fatal(message);
}

void write_header(SPS_out& out, const SPS_doc& doc, const Action& action,
                  std::string_view setup_feature) {
  put_prolog(out, doc, action.writes_own_ID ? own_ID : nullptr, setup_feature);
}

void report_test_sheet(const Action& action, const std::string& front,
                       const std::string& back, bool one_stream) {
  if (one_stream) {
    std::printf("`%s' produced the test sheet, one file `%s'.\n", action.report_name,
                front.c_str());
    std::printf("Print it on both sides of one sheet, as a book, then fold the sheet.\n");
  } else {
    std::printf("`%s' produced the test sheet, the files `%s' and `%s'.\n",
                action.report_name, back.c_str(), front.c_str());
    std::printf("Print `%s', then `%s' on the other side of the sheet, then fold it.\n",
                back.c_str(), front.c_str());
  }
}

void report_no_book(const Action& action) {
  std::printf("`%s' produced no file, since the input file did not", action.report_name);
  std::printf(" contain the requested pages.\n");
}

// No sheets takes precedence over a page list, and a list over the signature count. With
// counts_signatures set, 2 signatures and 8 sheets end as "These files print 2 signatures,
// requiring 8 sheets of paper."
void report_about_files(const Action& action, const std::string& front,
                        const std::string& back, bool one_stream,
                        bool list_requested, std::int64_t sheets,
                        std::int64_t signatures) {
  std::printf("`%s' produced", action.report_name);
  if (one_stream)
    std::printf(" one file, `%s'", front.c_str());
  else
    std::printf(" the files `%s' and `%s'", back.c_str(), front.c_str());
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

// Backslash and colon count on every system, even where a file name may contain them.
int is_file_name_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Here `i` is one past the character examined, so it is already the length wanted: "out/book.ps"
// gives 4, and "book.ps" gives 0.
std::size_t path_length(const char* path) {
  for (std::size_t i = std::strlen(path); i > 0; --i)
    if (is_file_name_separator(path[i - 1])) return i;
  return 0;
}

}  // namespace qs
