// qs_page_order ACTION COUNT [FLAGS ...]: the sheets that the page-order
// oracle gives for a document of COUNT pages labelled 1 to COUNT, after the
// action's defaults and the flags (-b, -a, -s, -p and long options such
// as --keep-last=N, as the program takes them), one line each of physical page indices: front left, front right,
// back left, back right; for action C the front and back page of a pair.
// The end-to-end tests take their expected orders from it.
#include <cstdio>
#include <cstdlib>

#include "app/flags.h"
#include "base/settings.h"
#include "plan/actions.h"

#include "page_order.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qs_page_order ACTION COUNT [FLAGS ...]\n");
    return 2;
  }
  constexpr qs::BuildProfile kProfile{true, false};
  qs::RunSettings s = qs::initial_settings(kProfile);
  s.progtype = argv[1][0];
  if (!qs::apply_action_defaults(s)) return 2;
  for (int i = 3; i < argc; ++i) qs::do_one_flag(s, kProfile, argv[i]);
  const qs::SPS_doc d = qs::oracle::doc_of(std::atoi(argv[2]));
  if (s.progtype == 'C') {
    for (const auto& p : qs::oracle::plain_copy(s, d))
      std::printf("%lld %lld\n", static_cast<long long>(p.first),
                  static_cast<long long>(p.second));
    return 0;
  }
  const qs::oracle::Sheets sheets = s.progtype == 'B'
                                        ? qs::oracle::plain_bound_book(s, d).sheets
                                        : qs::oracle::plain_stack(s, d);
  for (const qs::Sheet& sh : sheets)
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(sh[0]),
                static_cast<long long>(sh[1]), static_cast<long long>(sh[2]),
                static_cast<long long>(sh[3]));
  return 0;
}
