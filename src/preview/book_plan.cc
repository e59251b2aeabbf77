#include "preview/book_plan.h"

#include "preview/side_view.h"

namespace qs {

namespace {

RunSettings without_back_shift(RunSettings s) {
  s.book.back_shift_x = 0;
  s.book.back_shift_y = 0;
  return s;
}

// The left half's page of a side, read with the side upright, in points.
Box upright_left_page(const SidePlacement& p, double pw, double ph) {
  const Box b = placed_page_box(p.half[0], pw, ph);
  return side_turned(p) ? turned_box(b, pw, ph) : b;
}

}  // namespace

PlanRecorder::PlanRecorder(const RunSettings& s, char action)
    : settings_(s),
      one_file_(s.d_flag != 0),
      geometry_(s, action),
      unshifted_(without_back_shift(s), action) {}

PlannedSide& PlanRecorder::add(Stream stream) {
  sides_.emplace_back();
  PlannedSide& p = sides_.back();
  p.stream = stream;
  const int file = one_file_ || stream == Stream::kFront ? 0 : 1;
  p.file_side = ++written_[file];
  return p;
}

void PlanRecorder::put_side(Stream stream, std::int64_t left,
                            std::int64_t right, const SideInfo& info) {
  PlannedSide& p = add(stream);
  p.info = info;
  geometry_.place(stream, left, right, info, p.placement);
  if (p.placement.suppressed) return;  // no page is placed on it
  p.turned = side_turned(p.placement);
  const double pw = settings_.measurements.width * 72;
  const double ph = settings_.measurements.height * 72;
  const Box here = upright_left_page(p.placement, pw, ph);
  // The left page lies below the fold: nearer it is higher up.
  SidePlacement other;
  SideInfo outermost = info;
  outermost.sheet = 0;
  geometry_.place(stream, left, right, outermost, other);
  p.creep = (here.lly - upright_left_page(other, pw, ph).lly) / 72;
  // Up the portrait paper is right on the side, right on it is down.
  unshifted_.place(stream, left, right, info, other);
  const Box plain = upright_left_page(other, pw, ph);
  p.shift_right = (here.lly - plain.lly) / 72;
  p.shift_up = (plain.llx - here.llx) / 72;
}

void PlanRecorder::put_copied_page(Stream stream, std::int64_t index) {
  PlannedSide& p = add(stream);
  p.copied = true;
  p.copied_page = index;
  p.turned = geometry_.copied_page_turned(stream);
}

std::vector<PlannedSheet> PlanRecorder::sheets(bool second_backwards) const {
  std::vector<PlannedSheet> out;
  if (one_file_) {
    for (std::size_t i = 0; i + 1 < sides_.size(); i += 2)
      out.push_back({&sides_[i], &sides_[i + 1]});
    if (sides_.size() % 2 != 0) out.push_back({&sides_.back(), nullptr});
    return out;
  }
  // psprint_1 is printed first; each of its sides meets the side of
  // psprint_2 that the second pass puts on the same sheet.
  std::vector<const PlannedSide*> first, second;
  for (const PlannedSide& p : sides_)
    (p.stream == Stream::kBack ? first : second).push_back(&p);
  for (std::size_t k = 0; k < first.size(); ++k) {
    const std::size_t j = second_backwards ? second.size() - 1 - k : k;
    out.push_back({first[k], j < second.size() ? second[j] : nullptr});
  }
  return out;
}

PlanFacts plan_facts(const RunSettings& s, char action, const SPS_doc& doc,
                     const std::string& front, const std::string& back) {
  PlanFacts f;
  f.action = action;
  f.one_file = s.d_flag != 0;
  f.millimetres = s.book.millimetres;
  f.creep = action == 'B' && s.book.creep > 0;
  f.first_file = f.one_file ? front : back;
  f.second_file = front;
  f.paper_width = s.measurements.width;
  f.paper_height = s.measurements.height;
  f.numbers.reserve(static_cast<std::size_t>(doc.page_count));
  for (std::int64_t i = 0; i < doc.page_count; ++i)
    f.numbers.push_back(logical_page_number(doc, i));
  return f;
}

}  // namespace qs
