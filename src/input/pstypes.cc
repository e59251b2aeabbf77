#include "input/pstypes.h"

#include <regex.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "base/fatal.h"
#include "sps/output.h"

namespace qs {

namespace {

constexpr PS_type kTypes[] = {
    {"Windows 3.11 PSCRIPT", "%%Creator: Windows PSCRIPT\n",
     patch_Windows311_PSCRIPT, "/EJ {} def\n"},
    {"Windows 95 PSCRIPT, Version 4.0", "%%Creator: PSCRIPT.DRV Version 4.0\n",
     nullptr, "/LH {} def\n"},
    {"Adobe PostScript Version 4.X", "%%Creator: ADOBEPS4.DRV Version 4.",
     nullptr, "/LH {} def\n"},
    {"Windows PostScript Version 5 or higher",
     "%%Creator: [pP][sS][cC][rR][iI][pP][tT].*\\.[dD][lL][lL] Version [5-9]",
     nullptr, "/LH {} def\n"},
    // The program's own output; its identification line has no character
    // that an extended expression reads specially.
    {"QuireStitch", own_ID, nullptr, "/showpage {} def\n"},
    // The company name stands in parentheses in the real creator line; the
    // escaped, optional parentheses take it with and without them.
    {"DevPS", "%%Creator: devps \\(?Pipeline Associates, Inc.\\)?\n", nullptr,
     "/EP{end cleartomark restore}def\n"},
    // Producers whose page eject is bound in their prolog, or who set the
    // paper size on every page: the code redefines the names they look up.
    {"GNU Enscript", "%%Creator: GNU [Ee]nscript [0-9]", nullptr,
     "/S {} def /showpage {} def\n"},
    {"Ghostscript ps2write", "%%Creator: .*Ghostscript.* \\(e?ps2write\\)",
     nullptr, "/EPS2Write true def /SetPageSize false def /showpage {} def\n"},
    {"poppler pdftops", "% ?Produced by poppler pdftops version: [0-9]", nullptr,
     "/showpage {} def /pdfSetupPaper {pop pop} def\n"},
    {"cairo", "%%Creator: cairo [0-9]", nullptr,
     "/showpage {} def /cairo_set_page_size {pop pop} def\n"},
    // Producers whose pages end with a plain showpage.
    {"groff", "%%Creator: groff version [0-9]", nullptr, "/showpage {} def\n"},
    {"dvips", "%%Creator: dvips", nullptr, "/showpage {} def\n"},
    {"GNU a2ps", "%%Creator: a2ps version [0-9]", nullptr, "/showpage {} def\n"},
    {nullptr, nullptr, nullptr, nullptr},
};

constexpr PS_type kUnknown = {"unknown source; >>>> THIS MAY NOT WORK <<<<", "",
                              nullptr, "/showpage {} def\n"};

[[noreturn]] void pattern_failure(const char* pattern, int code,
                                  const regex_t* re) {
  char description[256];
  regerror(code, re, description, sizeof description);
  fatal_with(kBadPattern, {pattern, description});
}

struct CompiledPattern {
  regex_t re;
  ~CompiledPattern() { regfree(&re); }
};

// The registry of compiled patterns: each pattern is compiled once per
// process; the results are those of compiling it afresh for every test.
std::map<std::string, std::unique_ptr<CompiledPattern>> g_compiled_patterns;

const regex_t& compiled(const char* pattern) {
  auto it = g_compiled_patterns.find(pattern);
  if (it != g_compiled_patterns.end()) return it->second->re;
  auto c = std::make_unique<CompiledPattern>();
  int code = regcomp(&c->re, pattern, REG_EXTENDED | REG_NEWLINE);
  if (code != 0) pattern_failure(pattern, code, &c->re);
  return g_compiled_patterns.emplace(pattern, std::move(c)).first->second->re;
}

}  // namespace

const PS_type* PS_types_begin() { return kTypes; }
const PS_type* PS_types_end() {
  const PS_type* t = kTypes;
  while (t->creator_pattern != nullptr) ++t;
  return t;
}
const PS_type* unknown_PS_type() { return &kUnknown; }

int s1_matches_s2(const std::string& s1, const char* s2, long* position) {
  const regex_t& re = compiled(s2);
  regmatch_t match[1];
  int code = regexec(&re, s1.c_str(), 1, match, 0);
  if (code == REG_NOMATCH) return 0;
  if (code != 0) pattern_failure(s2, code, &re);
  *position = static_cast<long>(match[0].rm_so);
  return 1;
}

// Every pattern matches within one line, and every match holds one of these
// words, so only the lines that hold one are searched: the leftmost match is
// the one a search of the whole prolog finds, ties going to the earlier row.
const PS_type* PS_type_of(std::string_view prolog) {
  static constexpr std::string_view kNeedles[] = {"Creator: ", "Produced by"};
  constexpr std::size_t kNeedleCount = sizeof kNeedles / sizeof kNeedles[0];
  // The next occurrence of each word at or after `from`, found again only
  // once `from` has passed it, so that the prolog is scanned once per word.
  std::size_t next[kNeedleCount];
  for (std::size_t n = 0; n < kNeedleCount; ++n) next[n] = prolog.find(kNeedles[n]);
  std::size_t from = 0;
  while (from < prolog.size()) {
    std::size_t hit = std::string_view::npos;
    for (std::size_t n = 0; n < kNeedleCount; ++n) {
      if (next[n] != std::string_view::npos && next[n] < from)
        next[n] = prolog.find(kNeedles[n], from);
      hit = std::min(hit, next[n]);
    }
    if (hit == std::string_view::npos) break;
    std::size_t begin = prolog.rfind('\n', hit);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t end = prolog.find('\n', hit);
    end = end == std::string_view::npos ? prolog.size() : end + 1;
    std::string line(prolog.substr(begin, end - begin));
    const PS_type* best = nullptr;
    long best_position = 0;
    for (const PS_type* t = kTypes; t->creator_pattern != nullptr; ++t) {
      long position = 0;
      if (s1_matches_s2(line, t->creator_pattern, &position) &&
          (best == nullptr || position < best_position)) {
        best = t;
        best_position = position;
      }
    }
    if (best != nullptr) return best;
    from = end;
  }
  return &kUnknown;
}

void patch_txt(Text& text, std::string_view commands,
               std::string_view replacement, int all) {
  if (replacement.size() > commands.size())
    fatal(kLongReplacement);
  if (!text.present() || commands.empty()) return;
  std::size_t from = 0;
  do {
    std::size_t at = text.find(commands, from);
    if (at == std::string_view::npos) return;
    text.replace(at, commands.size(), replacement);
    from = at + replacement.size();
  } while (all);
}

void patch_Windows311_PSCRIPT(SPS_doc& doc) {
  for (SPS_page& page : doc.pages)
    patch_txt(page.text, "\nSVDoc restore /SVDoc save def\n", "\n", 0);
  patch_txt(doc.trailer, "SVDoc restore\n", "", 0);
}

}  // namespace qs
