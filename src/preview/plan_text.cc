// The plan as text. Every side has a line of its own that ends in its
// pages, so that a reader, or a script, finds them as the last words:
//   "  first side (psprint_1.ps, side 1): 6 -"
// What else the placement says of the side stands in its parentheses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "preview/book_plan.h"
#include "preview/side_view.h"

namespace qs {

namespace {

// Four significant digits, trailing zeros dropped: 3.175 stays "3.175", 12.5 stays "12.5". A value
// that rounds to 10000 or more comes out with an exponent.
std::string number(double v) {
  // Rounding leftovers of the placement arithmetic would otherwise print as "-0" or as something
  // like "1e-15".
  if (std::fabs(v) < 5e-7) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

std::string count(std::int64_t n) { return std::to_string(n); }

// A length in the build's unit.
std::string length(const PlanFacts& f, double inches) {
  // Lengths arrive in inches, so 0.125 becomes "3.175 mm" here and "0.125 in" below.
  if (f.millimetres) return number(inches * 25.4) + " mm";
  return number(inches) + " in";
}

std::string plural(std::int64_t n, const char* word) {
  return count(n) + " " + word + (n == 1 ? "" : "s");
}

std::string page_token(const PlanFacts& f, std::int64_t index) {
  // A negative index, or one past the document's last page, is a blank. Only the size of `numbers`
  // matters: the token is the page's place, from 1, not the number stored there.
  if (index < 0 || index >= static_cast<std::int64_t>(f.numbers.size())) return "-";
  return count(index + 1);
}

// The marks of a side, read with the side upright: lines along the fold
// at the sheet's edges, short lines across it (sewing stations), filled
// steps of the collation staircase.
std::string marks_of(const PlanFacts& f, const PlannedSide& p) {
  int edges = 0, stations = 0;
  std::string collation;
  const double pw = f.paper_width * 72, ph = f.paper_height * 72;
  for (const Mark& m : p.placement.marks) {
    // A turned side's marks are turned back first, so that the distance from the head is measured
    // from the same edge on every side. Boxes are in points, hence the division by 72.
    const Box b = p.turned ? turned_box(m.box, pw, ph) : m.box;
    // The fold runs along x, so a line longer in x than in y lies along the fold and any other
    // line crosses it. Filled marks replace one another: the last one on the side is the one
    // named.
    if (m.kind == Mark::kFilled)
      collation = ", collation mark " + length(f, std::min(b.llx, b.urx) / 72) +
                  " from the head";
    else if (std::fabs(b.ury - b.lly) < std::fabs(b.urx - b.llx))
      ++edges;
    else
      ++stations;
  }
  // Each piece brings its own leading ", ", and the first one is cut off at the end: ", fold
  // lines, 3 sewing stations" becomes "; marks: fold lines, 3 sewing stations". Lines along the
  // fold are named without their count.
  std::string out;
  if (edges > 0) out += f.action == 'G' ? ", cut lines" : ", fold lines";
  if (stations > 0) out += ", " + plural(stations, "sewing station");
  out += collation;
  return out.empty() ? out : "; marks: " + out.substr(2);
}

std::string side_line(const PlanFacts& f, const PlannedSide& p, bool first) {
  const std::string& file = first ? f.first_file : f.second_file;
  std::string line = first ? "  first side (" : "  back side (";
  line += file + (p.copied ? ", page " : ", side ") + count(p.file_side);
  if (p.turned) line += "; turned";
  if (p.shift_right != 0 || p.shift_up != 0)
    line += "; moved " + length(f, p.shift_right) + " right, " +
            length(f, p.shift_up) + " up";
  // Each return closes the parenthesis and ends in the page tokens. Copied and suppressed sides
  // leave before the halves are read, since no pages were placed in them.
  if (p.copied) return line + "): " + page_token(f, p.copied_page) + "\n";
  if (p.placement.suppressed) return line + "; nothing placed, a scale of 0): - -\n";
  const HalfPlacement* h = p.placement.half;
  // Page turns are those of the file, so on a turned side 180 is upright and 0 is upside down.
  // Blanks get no remark.
  const int up = p.turned ? 180 : 0;
  if (page_turn(h[0]) != up && page_token(f, h[0].page) != "-")
    line += "; left page upside down";
  if (page_turn(h[1]) != up && page_token(f, h[1].page) != "-")
    line += "; right page upside down";
  line += marks_of(f, p);
  return line + "): " + page_token(f, h[0].page) + " " + page_token(f, h[1].page) + "\n";
}

std::string sheet_line(const PlanFacts& f, std::size_t k, const PlannedSheet& s) {
  std::string line = "Sheet " + count(static_cast<std::int64_t>(k + 1));
  // Signature and sheet are taken from the side printed first and stand for both sides. They count
  // from 0, sheet 0 being the outermost, so sheet 0 of 4 reads "sheet 1 of 4 from the outside".
  const SideInfo& i = s.first->info;
  if (f.action == 'B') {
    line += " (signature " + count(i.signature + 1) + ", sheet " +
            count(i.sheet + 1) + " of " + count(i.sheets_in_signature) +
            " from the outside";
    if (f.creep) line += "; creep " + length(f, s.first->creep);
    line += ")";
  } else if (f.action == 'F') {
    line += " (folded on its own)";
  } else if (f.action == 'G') {
    line += " (cut at the fold)";
  }
  return line + "\n";
}

// The pages whose numbers, those that -p selects, are not their places.
std::string numbers_of(const PlanFacts& f) {
  std::string out;
  const std::int64_t n = static_cast<std::int64_t>(f.numbers.size());
  auto at = [&](std::int64_t i) { return f.numbers[static_cast<std::size_t>(i)]; };
  for (std::int64_t i = 0, j = 0; i < n; i = j + 1) {
    // Extends j to the end of a run of consecutive numbers. With 1, 2, 7, 8 the first run is in
    // place and skipped, and the second gives "Pages 3 to 4 carry the page numbers 7 to 8".
    // Testing the start is enough, because place and number both grow by one within a run.
    for (j = i; j + 1 < n && at(j + 1) == at(j) + 1;) ++j;
    if (at(i) == i + 1) continue;
    if (i == j)
      out += "Page " + count(i + 1) + " carries the page number " + count(at(i));
    else
      out += "Pages " + count(i + 1) + " to " + count(j + 1) +
             " carry the page numbers " + count(at(i)) + " to " + count(at(j));
    out += " that -p selects.\n";
  }
  return out;
}

std::string plan_head(const PlanFacts& f) {
  std::string out = "Plan of the book, nothing written: ";
  if (f.sheets == 0)
    return out + "no sheet, since the input file does not contain the requested pages.\n";
  if (f.page_list) {
    out += f.sheets == 1 ? "1 sheet" : count(f.sheets) + " separate sheets";
  } else {
    if (f.action == 'B') out += plural(f.signatures, "signature") + ", requiring ";
    out += plural(f.sheets, "sheet");
  }
  out += " of paper.\nPages are numbered by their place in the input, 1 to " +
         count(static_cast<std::int64_t>(f.numbers.size())) + "; - is a blank page.\n";
  out += numbers_of(f);
  if (f.one_file)
    out += "Print " + f.first_file + " on both sides of the paper: its " +
           (f.action == 'C' ? "pages" : "sides") +
           " 1 and 2 on the first sheet, and so on.\n";
  else
    out += "Print " + f.first_file + " first, then " + f.second_file +
           " on the other side of the same sheets.\n";
  if (f.creep)
    out += "Creep: how much nearer the fold the sheet's pages lie than those of "
           "its signature's outermost sheet.\n";
  return out;
}

// Signature by signature as printed: which sheets, folded together.
std::string bound_assembly(const std::vector<PlannedSheet>& sheets, const char* inside) {
  // Groups neighbouring sheets of equal signature, a to b, so it relies on the sheets coming in
  // printing order, innermost first. Two signatures of two sheets give "sheets 1 to 2" and "sheets
  // 3 to 4".
  std::string out;
  for (std::size_t a = 0, b = 0; a < sheets.size(); a = b + 1) {
    const std::int64_t sig = sheets[a].first->info.signature;
    for (b = a; b + 1 < sheets.size() && sheets[b + 1].first->info.signature == sig;) ++b;
    const std::string first = count(static_cast<std::int64_t>(a + 1));
    out += "Signature " + count(sig + 1) + ": ";
    if (a == b)
      out += "fold sheet " + first + " with its " + inside + " side inside.\n";
    else
      out += "sheets " + first + " to " + count(static_cast<std::int64_t>(b + 1)) +
             ", sheet " + first + " innermost and each around the one before it; fold "
             "them together, their " + inside + " sides inside.\n";
  }
  return out + "Stack the folded signatures in order, the first on top, and bind them "
               "at the fold.\n";
}

// The half of the first sheet's inner side that carries the earlier page
// begins the book block of a glued book.
const char* first_half(const std::vector<PlannedSheet>& sheets) {
  // Needs at least one sheet. The inner side is the one of the front stream, whichever was printed
  // first; without it the answer falls back to "left".
  const PlannedSide* in = sheets[0].first;
  if (in->stream != Stream::kFront) in = sheets[0].second;
  if (in == nullptr) return "left";
  // A blank counts as later than any page: with halves -1 and 3 the right one is chosen. Two
  // blanks tie and give "left".
  auto key = [](std::int64_t p) { return p < 0 ? INT64_MAX : p; };
  return key(in->placement.half[1].page) < key(in->placement.half[0].page) ? "right"
                                                                         : "left";
}

std::string plan_assembly(const PlanFacts& f, const std::vector<PlannedSheet>& sheets) {
  // The front stream's side goes inside. With two files the back stream is printed first, so the
  // inner side is the sheet's second.
  const char* inside = f.one_file ? "first" : "back";
  std::string out = "To put it together:\n";
  switch (f.action) {
    case 'B':
      // Sheets from a page list need not form whole signatures, so they are not grouped for
      // folding together.
      if (f.page_list)
        return out + "Each sheet of a page list stands alone: put it in its place in "
                     "its signature, as named above.\n";
      return out + bound_assembly(sheets, inside);
    case 'F':
      return out + "Fold each sheet at its fold, and stack the folded sheets in order, "
                   "sheet 1 on top.\n";
    case 'G':
      return out + "Cut each sheet at the fold. Stack the " + first_half(sheets) +
             " halves of the " + inside + " sides in sheet order, sheet 1 on top, and "
             "the other halves likewise; lay the first stack on the second, and glue "
             "the spine.\n";
    default:
      return out + "Keep the sheets in order: each carries one page on each side.\n";
  }
}

}  // namespace

std::string plan_text(const PlanFacts& f, const std::vector<PlannedSheet>& sheets) {
  std::string out = plan_head(f);
  // Also keeps the glued book's assembly from reading a first sheet that does not exist.
  if (sheets.empty()) return out;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    out += "\n" + sheet_line(f, k, sheets[k]);
    out += side_line(f, *sheets[k].first, true);
    // The second side is null when the last side of a single file, or a side of the first file,
    // has no partner; the sheet then gets one line.
    if (sheets[k].second != nullptr) out += side_line(f, *sheets[k].second, false);
  }
  return out + "\n" + plan_assembly(f, sheets);
}

}  // namespace qs
