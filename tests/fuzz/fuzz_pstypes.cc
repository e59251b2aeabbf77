// Producer recognition and the one producer repair, on any prolog.
//
// Recognition searches only the lines that can hold a creator comment; it
// must pick the row that a search of the whole prolog with every pattern
// picks: the leftmost match, ties to the earlier row.
#include <regex.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exit_stub.h"
#include "input/pstypes.h"
#include "sps/document.h"

namespace {

using qs_fuzz::fail;

const qs::PS_type* whole_prolog_search(const std::string& prolog) {
  const qs::PS_type* best = nullptr;
  regoff_t best_position = 0;
  for (const qs::PS_type* t = qs::PS_types_begin(); t != qs::PS_types_end(); ++t) {
    regex_t re;
    if (regcomp(&re, t->creator_pattern, REG_EXTENDED | REG_NEWLINE) != 0)
      fail("pattern", t->creator_pattern);
    regmatch_t m[1];
    if (regexec(&re, prolog.c_str(), 1, m, 0) == 0 &&
        (best == nullptr || m[0].rm_so < best_position)) {
      best = t;
      best_position = m[0].rm_so;
    }
    regfree(&re);
  }
  return best == nullptr ? qs::unknown_PS_type() : best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A prolog never holds a NUL byte: the line reader drops them.
  std::string prolog;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != 0) prolog.push_back(static_cast<char>(data[i]));

  const qs::PS_type* type = nullptr;
  try {
    type = qs::PS_type_of(prolog);
  } catch (const qs_fuzz::ProgramExit& e) {
    fail("PS_type_of ended the run", e.message);
  }
  if (type == nullptr || type->name == nullptr || type->no_showpage_code == nullptr)
    fail("PS_type_of", "no row");
  const qs::PS_type* want = whole_prolog_search(prolog);
  if (type != want)
    fail("PS_type_of", std::string(type->name) + " instead of " + want->name +
                           " for:\n" + prolog);

  // The repair removes at most one line of each page and of the trailer, and
  // only the one it names.
  constexpr std::string_view kPageLine = "\nSVDoc restore /SVDoc save def\n";
  constexpr std::string_view kTrailerLine = "SVDoc restore\n";
  qs::SPS_doc doc;
  std::size_t half = prolog.size() / 2;
  doc.pages.push_back({qs::Text::owning(prolog.substr(0, half)), 1});
  doc.pages.push_back({qs::Text(), 2});
  doc.pages.push_back({qs::Text::view_of(std::string_view(prolog).substr(half)), 3});
  doc.page_count = 3;
  doc.trailer = qs::Text::owning(prolog);
  std::size_t before[3] = {doc.pages[0].text.size(), 0, doc.pages[2].text.size()};
  try {
    qs::patch_Windows311_PSCRIPT(doc);
  } catch (const qs_fuzz::ProgramExit& e) {
    fail("patch ended the run", e.message);
  }
  for (int i = 0; i < 3; i += 2) {
    std::size_t removed = before[i] - doc.pages[i].text.size();
    if (removed != 0 && removed != kPageLine.size() - 1)
      fail("page patch", std::to_string(removed) + " bytes removed");
  }
  if (doc.pages[1].text.present()) fail("page patch", "an absent page became present");
  std::size_t removed = prolog.size() - doc.trailer.size();
  if (removed != 0 && removed != kTrailerLine.size())
    fail("trailer patch", std::to_string(removed) + " bytes removed");
  if ((removed != 0) != (prolog.find(kTrailerLine) != std::string::npos))
    fail("trailer patch", "the line was not the one removed");
  return 0;
}
