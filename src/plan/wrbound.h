// The bound book (B): sheets shared out into balanced signatures, the sheets
// of a signature laid inside one another, innermost written first.
#ifndef QS_PLAN_WRBOUND_H
#define QS_PLAN_WRBOUND_H

#include <cstdint>

#include "plan/wr2upsh.h"

namespace qs {

// Writes the whole book; returns the sheets written and adds 1 to
// `signatures` for every signature passed to write_signature.
std::int64_t write_bound_book(PlanContext& c, std::int64_t& signatures);
// Whether the page range requests a page at a position from first to last.
int any_index_in_requested_range(const PlanContext& c, std::int64_t first,
                                 std::int64_t last);
// The sheets of the signature of `size` positions from `first`, the
// book's `signature`-th (from 0); returns the sheets written.
std::int64_t write_signature(PlanContext& c, std::int64_t first,
                             std::int64_t size, std::int64_t signature);

// The most sheets a signature of the bound book has.
std::int64_t largest_signature(const RunSettings& s, std::int64_t page_count);
// Ends the program when the creep would move the pages of an innermost
// sheet by more than a quarter of their half's width.
void check_creep(const RunSettings& s, std::int64_t page_count);

// The k-th boundary between signatures: N*k/S rounded, halves up.
std::int64_t signature_boundary(std::int64_t nsheets, std::int64_t nsigs,
                                std::int64_t k);

}  // namespace qs

#endif
