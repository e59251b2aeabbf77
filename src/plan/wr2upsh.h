// The context every planner works in, the sheet writer shared by the two-up
// actions, and which physical page indices the page selection requests.
//
// A sheet is four book positions, and once mapped four physical page
// indices: left and right page of the side written to `front`, then left
// and right of the side written to `back`.
// The left half of the back side lies behind the right half of the front.
#ifndef QS_PLAN_WR2UPSH_H
#define QS_PLAN_WR2UPSH_H

#include <array>
#include <cstdint>
#include <vector>

#include "base/settings.h"
#include "plan/sheet_writer.h"
#include "sps/document.h"

namespace qs {

using Sheet = std::array<std::int64_t, 4>;

// A run of positions or sheets, both ends included; empty when first > last.
struct Span {
  std::int64_t first;
  std::int64_t last;
};

// The spans without their empty ones, in ascending order, overlapping and
// adjacent ones joined: each member is visited once, in order.
std::vector<Span> joined(std::vector<Span> spans);

// Which physical page each position of a book takes. Positions are numbered
// as the planner numbers its indices (B from -before, the others from 0):
// the document's pages lie at positions 0 to count - 1 and every other
// position is blank. Keeping the last K pages at the end moves them to the
// book's last K positions and the blank positions that followed the text
// to just before them: the positions from count - K to the book's last are
// turned round by the number of those blanks. Every blank position still
// takes an index outside the document, each index once.
class PageMap {
 public:
  PageMap() = default;  // every position its own index
  PageMap(std::int64_t count, std::int64_t keep, std::int64_t last_position);

  std::int64_t index(std::int64_t position) const {
    if (position < turned_ || position > last_) return position;
    return position < turned_ + blanks_ ? position + keep_ : position - blanks_;
  }
  // The positions that hold the document's pages: one span, or two when
  // kept pages have moved away from the rest.
  std::vector<Span> text_spans() const;

 private:
  std::int64_t count_ = 0;
  std::int64_t keep_ = 0;
  std::int64_t turned_ = 0;  // first position turned round: count - K
  std::int64_t last_ = -1;   // the book's last position
  std::int64_t blanks_ = 0;  // blank positions after the text
};

// What a planner reads, and the writer its sheets go to. The planners name
// book positions; `map` turns each into the physical index the writer gets.
struct PlanContext {
  // Both sides of one sheet: front first, then back. The front side faces
  // the inside of the folded sheet.
  void put_sheet(const Sheet& s, SideInfo info) {
    info.inside = true;
    writer.put_side(Stream::kFront, map.index(s[0]), map.index(s[1]), info);
    info.inside = false;
    writer.put_side(Stream::kBack, map.index(s[2]), map.index(s[3]), info);
  }
  // One page to each stream, copied whole.
  void put_pair(std::int64_t to_front, std::int64_t to_back) {
    writer.put_copied_page(Stream::kFront, map.index(to_front));
    writer.put_copied_page(Stream::kBack, map.index(to_back));
  }
  // Whether the selection requests the page at a position.
  int position_requested(std::int64_t position) const;

  const RunSettings& settings;
  const SPS_doc& document;
  SheetWriter& writer;
  PageMap map{};
};

// Ends the run when more pages are to be kept at the end than the document
// has. The planners call it before they plan, through book_map.
void check_keep_last(const RunSettings& s, const SPS_doc& doc);
// The map of the context's book whose last position is `last_position`,
// with the pages kept at the end that the settings ask for.
PageMap book_map(const PlanContext& c, std::int64_t last_position);

// Whether the selection requests the page at a physical index: with a page
// list, whether its number is listed, else whether it lies in the range.
// An index outside the document is never requested.
int index_requested(const PageSelection& sel, const SPS_doc& doc,
                    std::int64_t index);
int index_in_requested_range(const PageSelection& sel, const SPS_doc& doc,
                             std::int64_t index);
int index_in_singleton_list(const PageSelection& sel, const SPS_doc& doc,
                            std::int64_t index);

// The four arguments below are book positions, mapped by the context.
// Writes the sheet unconditionally, `info` naming its place in the book;
// returns 1.
int write_2up_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                    std::int64_t i2, std::int64_t i3, const SideInfo& info);
// Writes the sheet when it carries a requested page; returns 1 or 0.
int write_requested_sheet(PlanContext& c, std::int64_t i0, std::int64_t i1,
                          std::int64_t i2, std::int64_t i3,
                          const SideInfo& info);

}  // namespace qs

#endif
