#include "plan/wr2upsh.h"

#include "impose/put2up.h"
#include "run/pagesel.h"

namespace qs {

void PlanContext::put_sheet(const Sheet& s) {
  const RunSettings& r = settings;
  put_2up(*front, no_showpage_code, r.measurements, page_text_of(document, s[0]),
          r.left_page_upside_down, page_text_of(document, s[1]),
          r.right_page_upside_down);
  put_2up(*back, no_showpage_code, r.measurements, page_text_of(document, s[2]),
          r.left_page_upside_down, page_text_of(document, s[3]),
          r.right_page_upside_down);
}

void PlanContext::put_pair(std::int64_t to_front, std::int64_t to_back) {
  for (auto [out, index] : {std::pair{front, to_front}, std::pair{back, to_back}}) {
    if (index >= 0 && index < document.page_count)
      put_page(*out, document.pages[static_cast<std::size_t>(index)]);
    else
      put_blank_page(*out);
  }
}

int write_2up_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                    std::int64_t i2, std::int64_t i3) {
  c.put_sheet({i0, i1, i2, i3});
  return 1;
}

int write_requested_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                          std::int64_t i2, std::int64_t i3) {
  const PageSelection& sel = c.settings.selection;
  bool list = singleton_list_requested(sel);
  for (std::int64_t i : {i0, i1, i2, i3}) {
    if (list ? index_in_singleton_list(sel, c.document, i)
             : index_in_requested_range(sel, c.document, i))
      return write_2up_sheet(c, i0, i1, i2, i3);
  }
  return 0;
}

}  // namespace qs
