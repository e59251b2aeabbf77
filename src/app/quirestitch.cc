#include "app/quirestitch.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/argfiles.h"
#include "app/flags.h"
#include "app/outfiles.h"
#include "app/pdf_run.h"
#include "app/placed_pages.h"
#include "base/fatal.h"
#include "base/pagesel.h"
#include "base/temp_files.h"
#include "input/readfls.h"
#include "plan/actions.h"
#include "plan/ps_sheet_writer.h"
#include "sps/document.h"
#include "sps/output.h"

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
  if (consumed) ++next;
  // Where no action flag stands first, "--help" and "--version" may.
  else if (args.size() > 1) do_help_or_version(profile, args[1].c_str());
  if (!apply_action_defaults(s)) usage_failure(usage_lines(profile), kBadAction);
  apply_build_defaults(s, profile);

  while (next < args.size() && args[next].size() >= 2 && args[next][0] == '-')
    do_one_flag(s, profile, args[next++].c_str());
  if (next >= args.size()) usage_failure(usage_lines(profile), kNoFiles);
  return next;
}

// Steps 4 to 7 for PostScript inputs (the first input already opened).
int run_PS(const RunSettings& s, const Action& action,
           const std::vector<std::string>& names, const InputRef& first,
           RunState& state) {
  SPS_doc document;
  const char* doc_no_showpage_code = "";
  read_SPS_files(names, document, &doc_no_showpage_code, state, first);

  const bool one_file = s.d_flag != 0;
  const std::string front_name = output_name(s.outname, one_file ? "" : "2");
  const std::string back_name = one_file ? std::string() : output_name(s.outname, "1");
  refuse_input_as_output(front_name, state);
  if (!one_file) refuse_input_as_output(back_name, state);
  // Nothing of the inputs' report may wait in the buffer while the outputs
  // are written: an input that changes ends the run without stdio.
  std::fflush(stdout);

  named_ps_out np_front;
  named_ps_out np_back;
  open_named_ps_out(front_name, np_front);
  if (!one_file) {
    open_named_ps_out(back_name, np_back);
    // Each file by a thread of its own, from the document that nothing
    // changes any more.
    np_front.out.write_in_background();
    np_back.out.write_in_background();
  }
  SPS_out* front = &np_front.out;
  SPS_out* back = one_file ? front : &np_back.out;

  write_header(*front, document, s.progtype);
  if (back != front) write_header(*back, document, s.progtype);

  PsSheetWriter writer(s, document, *front, *back, doc_no_showpage_code);
  PlacedPages placed(writer, document);
  PlanContext context{s, document, placed};
  std::int64_t signatures = 0;
  const std::int64_t sheets = action.plan(context, signatures);

  put_trailer(*front, document);
  if (back != front) {
    put_trailer(*back, document);
    // Failed writes of both files reported before either file is closed,
    // as when they were written in turn.
    front->settle();
    back->settle();
  }
  close_named_ps_out(np_front);
  if (!one_file) close_named_ps_out(np_back);
  if (!s.selection.given && placed.not_placed() > 0)
    warn_about_unprinted_pages(placed.not_placed());
  if (one_file)
    publish_named_ps_outs({&np_front});
  else
    publish_named_ps_outs({&np_front, &np_back});

  report_about_files(s.progtype, np_front.path, np_back.path, one_file,
                     singleton_list_requested(s.selection) != 0, sheets,
                     signatures);
  free_SPS(document);
  close_standard_output();
  return kExitSuccess;
}

int run_checked(int argc, char** argv, const BuildProfile& profile) {
  std::vector<std::string> args = expand_argument_files(argc, argv);
  RunSettings s = initial_settings(profile);
  const std::size_t first_input = settle_settings(args, profile, s);
  const Action& action = *find_action(s.progtype);

  // The first input's first bytes choose the way of the run.
  RunState state;
  const std::vector<std::string> names(args.begin() + first_input, args.end());
  const InputRef first = open_input(names[0], state);
  if (is_PDF_input(first->bytes())) return run_PDF(s, action, names, first, state);
  return run_PS(s, action, names, first, state);
}

}  // namespace

char select_action(const char* progname, const char* first_arg, bool& consumed) {
  consumed = false;
  if (first_arg != nullptr && first_arg[0] == '-' && is_upper(first_arg[1])) {
    consumed = true;
    return first_arg[1];
  }
  char c = progname[0];
  if (is_upper(c)) return c;
  if (is_lower(c)) return static_cast<char>(c - 'a' + 'A');
  return ' ';
}

int run(int argc, char** argv, const BuildProfile& profile) {
  install_cleanup_handlers();
  try {
    return run_checked(argc, argv, profile);
  } catch (const std::bad_alloc&) {
    // Allocation failures outside the reader and the merge.
    fatal(kRunOutOfMemory);
  } catch (const std::exception& e) {
    fatal_with(kRunFailed, {e.what()});
  }
}

}  // namespace qs
