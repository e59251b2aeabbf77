// The plan as an SVG picture: each sheet a row, its side printed first on
// the left and its back side on the right, as the files print them (a
// turned side is drawn turned); signatures under headings. A page is a
// rectangle with its number and a bar along its head, clipped to its half;
// the fold is dashed, the marks drawn as the side has them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "preview/book_plan.h"
#include "preview/side_view.h"

namespace qs {

namespace {

constexpr double kScale = 0.3;  // pixels of the picture per point
constexpr double kMargin = 20;
constexpr double kCaption = 18;  // the caption's line above a side

std::string num(double v) {
  if (std::fabs(v) < 5e-7) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string rect(double x, double y, double w, double h, const std::string& rest) {
  return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) +
         "\" height=\"" + num(h) + "\" " + rest + "/>";
}

std::string token(const PlanFacts& f, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(f.numbers.size())) return "-";
  return std::to_string(index + 1);
}

// A page at the view box (x, y, w, h), turned clockwise by `turn`.
std::string page(const std::string& label, double x, double y, double w, double h,
                 int turn, const std::string& clip) {
  std::string out = "<g class=\"page\" data-page=\"" + label + "\"" + clip + ">";
  if (label == "-")
    return out +
           rect(x, y, w, h, "fill=\"none\" stroke=\"#bbb\" stroke-dasharray=\"4 4\"") +
           "</g>";
  out += rect(x, y, w, h, "fill=\"#eef2fa\" stroke=\"#345\"");
  // The head: the top edge of the page upright, turned with it.
  const double t = 0.06 * std::min(w, h);
  const double bx = turn == 90 ? x + w - t : x, by = turn == 180 ? y + h - t : y;
  const bool across = turn == 0 || turn == 180;
  out += rect(bx, by, across ? w : t, across ? t : h, "fill=\"#345\"");
  // The number, underlined so that a 6 turned is not a 9.
  const double cx = x + w / 2, cy = y + h / 2, size = 0.3 * std::min(w, h);
  const double line = 0.3 * size * static_cast<double>(label.size());
  out += "<g transform=\"rotate(" + std::to_string(turn) + " " + num(cx) + " " +
         num(cy) + ")\"><text x=\"" + num(cx) + "\" y=\"" + num(cy) + "\" font-size=\"" +
         num(size) + "\" text-anchor=\"middle\" dominant-baseline=\"central\""
         " font-family=\"sans-serif\">" + label + "</text>" +
         rect(cx - line, cy + 0.4 * size, 2 * line, 0.06 * size, "fill=\"black\"") + "</g>";
  return out + "</g>";
}

// The view box of a box of the side's space.
void view_of(const Box& b, double& x, double& y, double& w, double& h) {
  x = b.lly;
  y = b.llx;
  w = b.height();
  h = b.width();
}

std::string two_up_side(const PlanFacts& f, const PlannedSide& p, const std::string& id) {
  const double pw = f.paper_width * 72, ph = f.paper_height * 72;
  std::string out = rect(0, 0, ph, pw, "fill=\"white\" stroke=\"black\"");
  for (int i = 0; i < 2; ++i) {
    const HalfPlacement& h = p.placement.half[i];
    double x, y, w, v;
    view_of(h.clip, x, y, w, v);
    const std::string cid = id + "-" + std::to_string(i);
    out += "<clipPath id=\"" + cid + "\">" + rect(x, y, w, v, "") + "</clipPath>";
    if (p.placement.suppressed) continue;
    view_of(placed_page_box(h, pw, ph), x, y, w, v);
    out += page(token(f, h.page), x, y, w, v, page_turn(h),
                " clip-path=\"url(#" + cid + ")\"");
  }
  out += "<line class=\"fold\" x1=\"" + num(ph / 2) + "\" y1=\"0\" x2=\"" + num(ph / 2) +
         "\" y2=\"" + num(pw) + "\" stroke=\"#888\" stroke-dasharray=\"8 6\"/>";
  for (const Mark& m : p.placement.marks) {
    if (m.kind == Mark::kFilled) {
      double x, y, w, v;
      view_of(m.box, x, y, w, v);
      out += rect(x, y, w, v, "class=\"mark\" fill=\"black\"");
    } else {
      out += "<line class=\"mark\" x1=\"" + num(m.box.lly) + "\" y1=\"" + num(m.box.llx) +
             "\" x2=\"" + num(m.box.ury) + "\" y2=\"" + num(m.box.urx) +
             "\" stroke=\"black\" stroke-width=\"1\"/>";
    }
  }
  return out;
}

// One side at (x, y) of the picture, under its caption.
std::string side(const PlanFacts& f, const PlannedSide& p, std::size_t sheet, bool first,
                 double x, double y) {
  const std::string& file = first ? f.first_file : f.second_file;
  const std::string n = std::to_string(p.file_side);
  // A caption as wide as a copied page at most.
  const double size = p.copied ? std::min(10.0, f.paper_width * 72 * kScale / 22) : 10;
  std::string out = "<text x=\"" + num(x) + "\" y=\"" + num(y - 5) + "\" font-size=\"" +
                    num(size) + "\" font-family=\"sans-serif\">Sheet " +
                    std::to_string(sheet) + (first ? " first: " : " back: ") +
                    escaped(file) + (p.copied ? " page " : " side ") + n +
                    (p.turned ? ", turned" : "") +
                    "</text>";
  out += "<g class=\"side\" data-file=\"" + escaped(file) + "\" data-side=\"" + n +
         "\" data-turned=\"" + (p.turned ? "1" : "0") + "\" transform=\"translate(" +
         num(x) + " " + num(y) + ") scale(" + num(kScale) + ")\">";
  const std::string id = (first ? "a" : "b") + n;
  if (!p.copied) return out + two_up_side(f, p, id) + "</g>";
  const double pw = f.paper_width * 72, ph = f.paper_height * 72;
  out += rect(0, 0, pw, ph, "fill=\"white\" stroke=\"black\"");
  out += page(token(f, p.copied_page), 0, 0, pw, ph, p.turned ? 180 : 0, "");
  return out + "</g>";
}

}  // namespace

std::string plan_svg(const PlanFacts& f, const std::vector<PlannedSheet>& sheets) {
  const bool copy = f.action == 'C';
  const double pw = f.paper_width * 72 * kScale, ph = f.paper_height * 72 * kScale;
  const double sw = copy ? pw : ph, sh = copy ? ph : pw;  // one side drawn
  std::string body;
  double y = kMargin + 16;
  body += "<text x=\"" + num(kMargin) + "\" y=\"" + num(y) +
          "\" font-size=\"14\" font-family=\"sans-serif\">" +
          escaped(f.one_file ? "Print " + f.first_file + " on both sides"
                             : "Print " + f.first_file + ", then " + f.second_file +
                                   " on the other side") +
          "</text>";
  y += 10;
  std::int64_t signature = -1;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    const PlannedSheet& s = sheets[k];
    if (f.action == 'B' && s.first->info.signature != signature) {
      signature = s.first->info.signature;
      y += 26;
      body += "<text class=\"signature\" x=\"" + num(kMargin) + "\" y=\"" + num(y) +
              "\" font-size=\"14\" font-weight=\"bold\" font-family=\"sans-serif\">"
              "Signature " + std::to_string(signature + 1) + "</text>";
    }
    y += 6 + kCaption;
    body += "<g class=\"sheet\" data-sheet=\"" + std::to_string(k + 1) + "\">";
    body += side(f, *s.first, k + 1, true, kMargin, y);
    if (s.second != nullptr)
      body += side(f, *s.second, k + 1, false, 2 * kMargin + sw, y);
    body += "</g>";
    y += sh;
  }
  const double width = 3 * kMargin + 2 * sw, height = y + kMargin;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) +
         "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " +
         num(height) + "\">\n" +
         rect(0, 0, width, height, "fill=\"#f4f4f4\"") + "\n" + body + "\n</svg>\n";
}

}  // namespace qs
