/*
 * Works out which document page each book position takes and whether the selection wants it, then
 * passes sheets on to the writer. A planner sets the context's map through book_map before it
 * writes sheets, since both the selection test and the writing go through that map. Spans tell
 * planners which positions hold text.
 */
#include "plan/wr2upsh.h"

#include <algorithm>
#include <string>

#include "base/fatal.h"
#include "base/pagesel.h"

namespace qs {

// Sorting by first position lets one pass compare each span with the last one kept: {5,8}, {0,2},
// {3,4} become {0,8}.
std::vector<Span> joined(std::vector<Span> spans) {
  spans.erase(std::remove_if(spans.begin(), spans.end(),
                             [](const Span& s) { return s.first > s.last; }),
              spans.end());
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    // The + 1 joins spans that only touch; max keeps the longer end when one span lies inside
    // another.
    if (!out.empty() && s.first <= out.back().last + 1)
      out.back().last = std::max(out.back().last, s.last);
    else
      out.push_back(s);
  }
  return out;
}

// With count 10, keep 2 and last position 15 there are 6 blanks and turning starts at 8: positions
// 8 to 13 take indices 10 to 15, and 14 and 15 take pages 8 and 9. Needs keep <= count, which
// book_map checks first.
PageMap::PageMap(std::int64_t count, std::int64_t keep, std::int64_t last_position)
    : count_(count) {
  const std::int64_t blanks = last_position - (count - 1);
  if (keep <= 0 || blanks <= 0) return;  // nothing moves
  keep_ = keep;
  turned_ = count - keep;
  last_ = last_position;
  blanks_ = blanks;
}

std::vector<Span> PageMap::text_spans() const {
  // An empty document gives {0, -1}, which joined drops.
  if (keep_ == 0) return joined({{0, count_ - 1}});
  return joined({{0, turned_ - 1}, {turned_ + blanks_, last_}});
}

int PlanContext::position_requested(std::int64_t position) const {
  return index_requested(settings.selection, document, map.index(position));
}

void check_keep_last(const RunSettings& s, const SPS_doc& doc) {
  if (s.book.keep_last > doc.page_count)
    fatal_with(kKeepLastTooMany, {std::to_string(s.book.keep_last),
                                  std::to_string(doc.page_count)});
}

PageMap book_map(const PlanContext& c, std::int64_t last_position) {
  check_keep_last(c.settings, c.document);
  return PageMap(c.document.page_count, c.settings.book.keep_last, last_position);
}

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

// Returns at the first requested page, so a sheet with several of them is written once, and whole.
int write_requested_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                          std::int64_t i2, std::int64_t i3,
                          const SideInfo& info) {
  for (std::int64_t i : {i0, i1, i2, i3})
    if (c.position_requested(i))
      return write_2up_sheet(c, i0, i1, i2, i3, info);
  return 0;
}

}  // namespace qs
