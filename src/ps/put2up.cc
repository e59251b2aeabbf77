#include "ps/put2up.h"

#include <cmath>
#include <cstdio>

namespace qs {

namespace {

// Numbers below 1e-9 in magnitude are written as 0: rounding leaves residues
// such as -8.88178e-16 where the exact value is 0, and a zero is never "-0".
double tidy(double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; }

std::string op_line(const PlaceOp& op) {
  char line[96];
  switch (op.kind) {
    case PlaceOp::kTranslate: return translate_line(op.x, op.y);
    case PlaceOp::kRotate:
      std::snprintf(line, sizeof line, "%g rotate\n", op.x);
      return line;
    case PlaceOp::kScale:
      std::snprintf(line, sizeof line, "%g dup scale\n", op.x);
      return line;
  }
  return std::string();
}

std::string box_numbers(const Box& b) {
  char line[160];
  std::snprintf(line, sizeof line, "%g %g %g %g", tidy(b.llx), tidy(b.lly),
                tidy(b.width()), tidy(b.height()));
  return line;
}

constexpr char kBeginDocument[] = "%%BeginDocument: two_in_one\n";
// An own line: it starts a line.
constexpr char kEndDocument[] = "%%EndDocument\n";
constexpr char kSubPageEnd[] = "TwoState end restore\n";

// A half up to its page: the page setup, in a saved state, then the moves
// that follow it.
std::string half_lines(const char* code, const HalfPlacement& h, bool clipped) {
  std::string t = "%%BeginPageSetup\n";
  t += "save 100 dict begin\n";
  t += "/TwoState exch def\n";
  t += code;
  if (clipped) t += box_numbers(h.clip) + " rectclip\n";
  for (int i = 0; i < h.setup_ops; ++i) t += op_line(h.ops[static_cast<std::size_t>(i)]);
  t += "%%EndPageSetup\n";
  for (int i = h.setup_ops; i < h.op_count; ++i)
    t += op_line(h.ops[static_cast<std::size_t>(i)]);
  return t + kBeginDocument;
}

// The marks in thin black lines, over both pages.
std::string mark_lines(const std::vector<Mark>& marks) {
  if (marks.empty()) return std::string();
  // The system's operators, whatever the document's prolog defined.
  std::string t = "gsave systemdict begin 0 setgray 0.3 setlinewidth [] 0 setdash\n";
  for (const Mark& k : marks) {
    if (k.kind == Mark::kFilled) {
      t += box_numbers(k.box) + " rectfill\n";
      continue;
    }
    char line[160];
    std::snprintf(line, sizeof line, "newpath %g %g moveto %g %g lineto stroke\n",
                  tidy(k.box.llx), tidy(k.box.lly), tidy(k.box.urx), tidy(k.box.ury));
    t += line;
  }
  return t + "end grestore\n";
}

}  // namespace

std::string translate_line(double x, double y) {
  char line[96];
  std::snprintf(line, sizeof line, "%g 72 mul %g 72 mul translate\n", tidy(x),
                tidy(y));
  return line;
}

SideLines side_lines(const char* no_showpage_code, const SidePlacement& p) {
  SideLines lines;
  lines.suppressed = p.suppressed;
  if (p.suppressed) return lines;
  const char* code = no_showpage_code != nullptr ? no_showpage_code : "";
  lines.before_left = half_lines(code, p.half[0], p.clipped);
  lines.between = std::string(kEndDocument) + kSubPageEnd +
                  half_lines(code, p.half[1], p.clipped);
  lines.after_right =
      std::string(kEndDocument) + kSubPageEnd + mark_lines(p.marks) + "showpage\n";
  return lines;
}

void put_2up(SPS_out& out, const SideLines& lines, const Text& left,
             const Text& right) {
  put_page_header(out, out.pages_written() + 1);
  if (lines.suppressed) {
    put_PStext(out, "% magnification close to zero; page processing suppressed\n");
    put_PStext(out, "showpage\n");
    return;
  }
  // Each page in its own saved state, as a nested document; the program's
  // lines between the pages go out joined.
  put_PStext(out, lines.before_left);
  put_PStext(out, left);
  put_own_line(out, lines.between);
  put_PStext(out, right);
  put_own_line(out, lines.after_right);
}

}  // namespace qs
