// The page-selection parser on any values of -p, one after another as on
// the command line: each ends the run with its exact message or leaves a
// selection that the planners can use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exit_stub.h"
#include "parse_checks.h"
#include "base/pagesel.h"
#include "base/settings.h"
#include "plan/wr2upsh.h"
#include "sps/document.h"

using qs_fuzz::fail;

// The input is split at NUL bytes, which no command-line argument can hold, so `3,5`, NUL, `7-9`
// becomes the flags `-p3,5` and `-p7-9`.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One value is there from the start, so back() is valid for the first byte and an empty input
  // still tries a bare `-p`.
  std::vector<std::string> values(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      values.emplace_back();
    else
      values.back().push_back(static_cast<char>(data[i]));
  }
  // Declared outside the loop because each value works on the selection that the earlier ones
  // left.
  qs::PageSelection sel;
  const qs::BuildProfile profile{true, false};
  for (const std::string& v : values) {
    const std::string arg = "-p" + v;
    qs_fuzz::CapturedStderr err;
    std::int32_t singletons_before = sel.next_free_singleton;
    try {
      // The value begins after the two characters of `-p`; the whole flag goes along too, since
      // the message check expects it quoted in full.
      qs::set_page_range(sel, arg.c_str() + 2, arg.c_str());
    } catch (const qs_fuzz::ProgramExit&) {
      std::string text = err.text();
      if (!qs_fuzz::is_flag_message(text, arg, profile))
        fail("page selection message", "for `" + arg + "': " + text);
      return 0;
    }
    if (!err.text().empty()) fail("page selection wrote to stderr", err.text());
    // A value may add list entries but not take any away, and the count stays within
    // kMaxSingletons.
    if (sel.next_free_singleton < singletons_before ||
        sel.next_free_singleton > qs::kMaxSingletons)
      fail("singletons", std::to_string(sel.next_free_singleton));
  }
  // The selection tests accept no blank position and every listed page.
  qs::SPS_doc doc;
  // The listed pages take indices 0 to n-1 and the two range ends follow. With three listed pages
  // page_count is 5, and the first page of the range sits at index 3, which is page_count - 2.
  for (std::int32_t i = 0; i < sel.next_free_singleton; ++i)
    doc.pages.push_back({qs::Text(), sel.singleton_list[static_cast<std::size_t>(i)]});
  doc.pages.push_back({qs::Text(), sel.first_logical_page_number});
  doc.pages.push_back({qs::Text(), sel.last_logical_page_number});
  doc.page_count = static_cast<std::int32_t>(doc.pages.size());
  // These are the positions just before the first page and just after the last.
  for (std::int64_t index : {std::int64_t{-1}, std::int64_t{doc.page_count}})
    if (qs::index_in_requested_range(sel, doc, index) ||
        qs::index_in_singleton_list(sel, doc, index))
      fail("selection", "a blank position was selected");
  for (std::int32_t i = 0; i < sel.next_free_singleton; ++i)
    if (doc.pages[static_cast<std::size_t>(i)].log_page_number != qs::NO_PAGE &&
        !qs::index_in_singleton_list(sel, doc, i))
      fail("selection", "a listed page was not selected");
  // A range that is empty or begins at NO_PAGE need not select its first page, so only other
  // ranges are tested.
  if (sel.first_logical_page_number <= sel.last_logical_page_number &&
      sel.first_logical_page_number != qs::NO_PAGE &&
      !qs::index_in_requested_range(sel, doc, doc.page_count - 2))
    fail("selection", "the first page of the range was not selected");
  return 0;
}
