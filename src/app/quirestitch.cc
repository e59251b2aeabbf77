/*
 * Turns the command line into settings and sends the run down one of three ways: test sheet, PDF
 * or PostScript. The entry wraps an inner function that expands the arguments, settles action,
 * defaults and flags in that order, then looks at the first input. Failures end the process, so a
 * returned status belongs to a complete run.
 */
#include "app/quirestitch.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/argfiles.h"
#include "app/flags.h"
#include "app/book_run.h"
#include "app/long_options.h"
#include "app/outfiles.h"
#include "app/pdf_run.h"
#include "app/ps_book.h"
#include "app/test_sheet.h"
#include "base/fatal.h"
#include "base/temp_files.h"
#include "input/readfls.h"
#include "plan/actions.h"
#include "sps/document.h"

namespace qs {

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Steps 1 to 3: the arguments expanded, the action, the defaults and the
// flags. Returns the index of the first input in `args`.
std::size_t settle_settings(const std::vector<std::string>& args,
                            const BuildProfile& profile, RunSettings& s) {
  const char* argv0 = args.empty() ? "" : args[0].c_str();
  const char* progname = argv0 + path_length(argv0);
  std::size_t next = 1;
  bool consumed = false;
  s.progtype = select_action(
      progname, args.size() > 1 ? args[1].c_str() : nullptr, consumed);
  // An action argument such as "-B" uses up args[1], so the flags then start at index 2 instead of
  // 1.
  if (consumed) ++next;
  // Where no action flag stands first, "--help" and "--version" may.
  else if (args.size() > 1) do_help_or_version(profile, args[1].c_str());
  // The defaults go in before the flag loop, so that the flags given are applied on top of them.
  if (!apply_action_defaults(s)) usage_failure(usage_lines(profile), kBadAction);
  apply_build_defaults(s, profile);

  // A lone "-" is too short to be a flag and ends the loop as the first input does. The step
  // varies because a flag may take up more than one argument.
  while (next < args.size() && args[next].size() >= 2 && args[next][0] == '-')
    next += do_flag_at(s, profile, args, next);
  check_book_options(s, args.size() - next);
  const bool test_sheet = s.book.test_sheet != TestSheet::kNone;
  if (next >= args.size() && !test_sheet) usage_failure(usage_lines(profile), kNoFiles);
  return next;
}

// Steps 4 to 7 for PostScript inputs (the first input already opened).
int run_PS(const RunSettings& s, const Action& action,
           const std::vector<std::string>& names, const InputRef& first,
           RunState& state) {
  SPS_doc document;
  const char* doc_no_showpage_code = "";
  // Must run before the PsBookFiles constructor, which copies the eject code pointer that the
  // reader may set here.
  read_SPS_files(names, document, &doc_no_showpage_code, state, first);
  PsBookFiles files(s, action, document, doc_no_showpage_code);
  const int status = run_book(s, action, document, files, state);
  free_SPS(document);
  return status;
}

int run_checked(int argc, char** argv, const BuildProfile& profile) {
  RunState state;
  std::vector<std::string> args = expand_argument_files(argc, argv, state);
  RunSettings s = initial_settings(profile);
  const std::size_t first_input = settle_settings(args, profile, s);
  const Action& action = *find_action(s.progtype);

  // Comes before names[0] is touched: a test sheet has no inputs, while for other runs
  // settle_settings has made sure of at least one.
  if (s.book.test_sheet != TestSheet::kNone) return run_test_sheet(s, state);
  // The first input's first bytes choose the way of the run.
  const std::vector<std::string> names(args.begin() + first_input, args.end());
  const InputRef first = open_input(names[0], state);
  if (is_PDF_input(first->bytes())) return run_PDF(s, action, names, first, state);
  return run_PS(s, action, names, first, state);
}

}  // namespace

char select_action(const char* progname, const char* first_arg, bool& consumed) {
  consumed = false;
  // A first argument of "-" or "" fails this test without reading past its terminating zero.
  if (first_arg != nullptr && first_arg[0] == '-' && is_upper(first_arg[1])) {
    consumed = true;
    return first_arg[1];
  }
  char c = progname[0];
  if (is_upper(c)) return c;
  // A program called "book" gives 'b' - 'a' + 'A' = 'B'. An empty name, or one starting with a
  // digit, falls through to the space.
  if (is_lower(c)) return static_cast<char>(c - 'a' + 'A');
  return ' ';
}

int run(int argc, char** argv, const BuildProfile& profile) {
  install_cleanup_handlers();
  try {
    // std::bad_alloc derives from std::exception, so its handler stands first; otherwise running
    // out of memory would be reported as a general failure.
    return run_checked(argc, argv, profile);
  } catch (const std::bad_alloc&) {
    // Allocation failures outside the reader and the merge.
    fatal(kRunOutOfMemory);
  } catch (const std::exception& e) {
    fatal_with(kRunFailed, {e.what()});
  }
}

}  // namespace qs
