// The flag parser on any arguments, long options included: each flag or
// option either sets the run settings to sane values or ends the run with
// its exact message.
//
// Input: a first byte choosing the build and the action, then the
// arguments, separated by NUL bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exit_stub.h"
#include "parse_checks.h"
#include "app/flags.h"
#include "base/settings.h"
#include "plan/actions.h"

using qs_fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const qs::BuildProfile profile{(data[0] & 1) != 0, (data[0] & 2) != 0};
  qs::RunSettings s = qs::initial_settings(profile);
  s.progtype = "BCFG"[(data[0] >> 2) & 3];
  qs::apply_action_defaults(s);
  qs::apply_build_defaults(s, profile);

  std::vector<std::string> args;
  std::string arg;
  for (std::size_t i = 1; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      // The run hands over only arguments of two or more bytes that begin
      // with a hyphen, and the value of a long option after it.
      const bool value = !args.empty() && args.back().compare(0, 2, "--") == 0 &&
                         args.back().find('=') == std::string::npos;
      if (!value && (arg.size() < 2 || arg[0] != '-')) arg.insert(0, "-");
      if (!value && arg.size() < 2) arg += "p";
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }

  // As in the run, the flags end at the first argument that is none.
  for (std::size_t i = 0; i < args.size() && args[i].size() >= 2 && args[i][0] == '-';) {
    const std::string& a = args[i];
    const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
    qs_fuzz::CapturedStderr err;
    try {
      i += qs::do_flag_at(s, profile, args, i);
    } catch (const qs_fuzz::ProgramExit& e) {
      std::string text = err.text();
      if (e.status == 0) {
        // Only the help and version options end the run with success.
        if ((a != "--help" && a != "--version") || !text.empty())
          fail("exit with status 0", "for `" + a + "': " + text);
        return 0;
      }
      if (!qs_fuzz::is_flag_message(text, a, profile) &&
          !qs_fuzz::is_option_message(text, a, next))
        fail("flag message", "for `" + a + "': " + text);
      return 0;
    }
    if (!err.text().empty()) fail("flag wrote to stderr", err.text());
  }

  const qs::sheet_measurements& m = s.measurements;
  for (double v : {m.width, m.height, m.magnification, m.gutter, m.shift_x, m.shift_y})
    if (!std::isfinite(v)) fail("measurement", std::to_string(v));
  if (s.empty_pages_before < 0 || s.empty_pages_after < 0 ||
      s.npages_in_signature < 0 ||
      (s.npages_in_signature % 4 != 0 &&
       s.npages_in_signature != std::numeric_limits<std::int32_t>::max()))
    fail("counts", std::to_string(s.empty_pages_before) + " " +
                       std::to_string(s.empty_pages_after) + " " +
                       std::to_string(s.npages_in_signature));
  const qs::PageSelection& sel = s.selection;
  if (sel.next_free_singleton < 0 || sel.next_free_singleton > qs::kMaxSingletons)
    fail("singletons", std::to_string(sel.next_free_singleton));
  if (sel.first_logical_page_number < 0 || sel.last_logical_page_number < 0)
    fail("page range", "negative");
  for (std::int32_t i = 0; i < sel.next_free_singleton; ++i)
    if (sel.singleton_list[static_cast<std::size_t>(i)] < 0) fail("page list", "negative");
  if (s.outname.empty()) fail("output name", "empty");
  const qs::BookOptions& b = s.book;
  for (double v : {b.back_shift_x, b.back_shift_y, b.creep})
    if (!std::isfinite(v)) fail("book length", std::to_string(v));
  if (b.creep < 0 || b.keep_last < 0 || b.sew_stations < 1 || b.sew_stations > 50 ||
      (b.marks & ~15u) != 0)
    fail("book options", std::to_string(b.creep) + " " + std::to_string(b.keep_last) +
                             " " + std::to_string(b.sew_stations) + " " +
                             std::to_string(b.marks));
  const std::string& svg = b.plan_svg;
  if (!svg.empty() && (!b.plan || svg.size() <= 4 || svg.substr(svg.size() - 4) != ".svg"))
    fail("plan file", svg);
  return 0;
}
