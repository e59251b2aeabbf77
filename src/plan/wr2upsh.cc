#include "plan/wr2upsh.h"

#include "base/pagesel.h"

namespace qs {

int index_in_requested_range(const PageSelection& sel, const SPS_doc& doc,
                             std::int64_t index) {
  std::int32_t n = logical_page_number(doc, index);
  return n != NO_PAGE && number_in_requested_range(sel, n);
}

int index_in_singleton_list(const PageSelection& sel, const SPS_doc& doc,
                            std::int64_t index) {
  std::int32_t n = logical_page_number(doc, index);
  return n != NO_PAGE && number_in_singleton_list(sel, n);
}

int index_requested(const PageSelection& sel, const SPS_doc& doc,
                    std::int64_t index) {
  return singleton_list_requested(sel) ? index_in_singleton_list(sel, doc, index)
                                       : index_in_requested_range(sel, doc, index);
}

int write_2up_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                    std::int64_t i2, std::int64_t i3, const SideInfo& info) {
  c.put_sheet({i0, i1, i2, i3}, info);
  return 1;
}

int write_requested_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                          std::int64_t i2, std::int64_t i3,
                          const SideInfo& info) {
  for (std::int64_t i : {i0, i1, i2, i3})
    if (index_requested(c.settings.selection, c.document, i))
      return write_2up_sheet(c, i0, i1, i2, i3, info);
  return 0;
}

}  // namespace qs
