#include "plan/test_sheet.h"

#include <cstdio>

#include "plan/actions.h"
#include "plan/wr2upsh.h"

namespace qs {

namespace {

// Where the planner put a page of the booklet.
struct Landing {
  Stream stream = Stream::kFront;
  std::int64_t side = 0;   // its side's place in its file, from 1
  int half = 0;            // 0 the left half, 1 the right
  int turn = 0;            // degrees the page turns on its side
};

// Records where each page lands, as the sheet writers would place it.
class Recorder : public SheetWriter {
 public:
  Recorder(const RunSettings& s, std::array<Landing, kTestSheetPages>& landings)
      : geometry_(s, 'B'), one_file_(s.d_flag != 0), landings_(landings) {}
  using SheetWriter::put_side;
  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override {
    SidePlacement p;
    geometry_.place(stream, left, right, info, p);
    const std::int64_t side = ++sides_[one_file_ ? 0 : stream == Stream::kBack];
    for (int half = 0; half < 2; ++half) {
      const HalfPlacement& h = p.half[half];
      if (h.page < 0 || h.page >= kTestSheetPages) continue;
      Landing& l = landings_[static_cast<std::size_t>(h.page)];
      l = {stream, side, half, 0};
      for (int i = 0; i < h.op_count; ++i)
        if (h.ops[static_cast<std::size_t>(i)].kind == PlaceOp::kRotate)
          l.turn += static_cast<int>(h.ops[static_cast<std::size_t>(i)].x);
    }
  }
  void put_copied_page(Stream, std::int64_t) override {}

 private:
  SideGeometry geometry_;
  bool one_file_;
  std::array<Landing, kTestSheetPages>& landings_;
  std::int64_t sides_[2] = {0, 0};
};

// A polygon of the arrow along the x axis, its tip at `tip`, pointing right
// (or left), `length` long, about `y`.
TestShape arrow(double tip, double y, double length, double width, bool right) {
  const double d = right ? -1 : 1;
  const double head = 2 * width;
  TestShape s;
  s.points = {{tip, y},
           {tip + d * head, y + width},
           {tip + d * head, y + width / 2},
           {tip + d * length, y + width / 2},
           {tip + d * length, y - width / 2},
           {tip + d * head, y - width / 2},
           {tip + d * head, y - width}};
  return s;
}

TestShape rectangle(double x0, double y0, double x1, double y1) {
  TestShape s;
  s.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return s;
}

// Marks in the corners of the page, to hold against those of the other side.
void add_corners(TestPage& p, double w, double h, double u) {
  const double in = 3 * u, arm = 8 * u, t = 0.6 * u;
  for (double x : {in, w - in})
    for (double y : {in, h - in}) {
      const double dx = x < w / 2 ? 1 : -1, dy = y < h / 2 ? 1 : -1;
      p.shapes.push_back(rectangle(x, y, x + dx * arm, y + dy * t));
      p.shapes.push_back(rectangle(x, y, x + dx * t, y + dy * arm));
    }
}

TestPage draw_page(int number, const Landing& l, bool second, const std::string& file,
                   double w, double h) {
  const double u = w / 100;
  TestPage p;
  add_corners(p, w, h, u);
  // Up: the arrow, turned, and its words.
  TestShape up = arrow(0, 0, 16 * u, 3 * u, true);
  for (auto& pt : up.points) pt = {w / 2 - pt[1], h - 6 * u + pt[0]};
  p.shapes.push_back(up);
  p.texts.push_back({w / 2 + 6 * u, h - 16 * u, 5 * u, "this way up"});
  // The number: Helvetica's figures are 0.556 of the size wide.
  const double size = 0.4 * h;
  const std::string digits = std::to_string(number);
  p.texts.push_back({(w - 0.556 * size * static_cast<double>(digits.size())) / 2,
                     0.42 * h, size, digits});
  const char* half = l.half == 0 ? "left half" : "right half";
  p.texts.push_back({10 * u, 0.32 * h, 6 * u,
                     std::string(second ? "back side, " : "first side, ") + half});
  p.texts.push_back({10 * u, 0.32 * h - 8 * u, 4.5 * u,
                     file + ", page " + std::to_string(l.side)});
  // The top of the side: the page's direction that its turn takes up.
  const bool right = ((l.turn % 360) + 360) % 360 == 90;
  p.shapes.push_back(arrow(right ? 96 * u : 4 * u, 0.12 * h, 70 * u, 2 * u, right));
  p.texts.push_back({right ? 26 * u : 12 * u, 0.12 * h + 6 * u, 4.5 * u,
                     "this edge into the printer first"});
  return p;
}

}  // namespace

std::string string_literal(const std::string& text) {
  std::string t = "(";
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      t += '\\';
      t += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      t += octal;
    } else {
      t += static_cast<char>(c);
    }
  }
  return t + ")";
}

RunSettings test_sheet_settings(const RunSettings& s) {
  RunSettings t = s;
  t.progtype = 'B';
  t.empty_pages_before = 0;
  t.empty_pages_after = 0;
  t.npages_in_signature = 0;
  t.selection = PageSelection{};
  return t;
}

SPS_doc test_sheet_table() {
  SPS_doc doc;
  doc.pages.resize(kTestSheetPages);
  for (int i = 0; i < kTestSheetPages; ++i)
    doc.pages[static_cast<std::size_t>(i)].log_page_number = i + 1;
  doc.page_count = kTestSheetPages;
  return doc;
}

std::vector<TestPage> test_sheet_pages(const RunSettings& s, const std::string& front,
                                       const std::string& back) {
  std::array<Landing, kTestSheetPages> landings{};
  Recorder recorder(s, landings);
  const SPS_doc table = test_sheet_table();
  PlanContext context{s, table, recorder};
  std::int64_t signatures = 0;
  find_action('B')->plan(context, signatures);
  const bool one_file = s.d_flag != 0;
  std::vector<TestPage> pages;
  for (int i = 0; i < kTestSheetPages; ++i) {
    const Landing& l = landings[static_cast<std::size_t>(i)];
    const bool second = printed_second(l.stream, one_file);
    const std::string& file = l.stream == Stream::kBack && !one_file ? back : front;
    pages.push_back(draw_page(i + 1, l, second, file, s.measurements.width * 72,
                              s.measurements.height * 72));
  }
  return pages;
}

}  // namespace qs
