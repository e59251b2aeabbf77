// Where the pages of a sheet side go, as data that every output format
// prints: for each half of the side, the page it carries and the operations
// that place it (translations, turns and the scale, in their order and with
// the numbers the PostScript side writes), the box it is clipped to, and the
// marks drawn over the side. Every option that moves pages on a side is one
// change here, for PostScript and PDF books alike.
#ifndef QS_IMPOSE_PLACEMENT_H
#define QS_IMPOSE_PLACEMENT_H

#include <array>
#include <cstdint>
#include <vector>

#include "base/settings.h"

namespace qs {

// The two outputs of a run: with one output file both are the same stream,
// and its sides follow one another as written. With two files, `kBack` is
// the file printed first (psprint_1) and `kFront` the one printed on the
// other side of the same sheets (psprint_2).
enum class Stream { kFront, kBack };

// Whether the side of `stream` is printed second on its sheet: the front
// file of two, or the back side of each sheet of one file.
inline bool printed_second(Stream stream, bool one_file) {
  return (stream == Stream::kBack) == one_file;
}

// A rectangle in points.
struct Box {
  double llx = 0, lly = 0, urx = 0, ury = 0;
  double width() const { return urx - llx; }
  double height() const { return ury - lly; }
};

// One operation that moves a page: a translation by (x, y) inches, a turn
// counter-clockwise by x degrees (a multiple of 90), or a scale by x.
struct PlaceOp {
  enum Kind : std::uint8_t { kTranslate, kRotate, kScale };
  Kind kind = kTranslate;
  double x = 0;
  double y = 0;
};

constexpr int kMaxPlaceOps = 10;

// One half of a side, the left (lower on the portrait paper) or the right.
struct HalfPlacement {
  std::int64_t page = -1;  // physical index; outside the document: blank
  std::array<PlaceOp, kMaxPlaceOps> ops{};
  int op_count = 0;
  // ops[0, setup_ops) set up the page; the rest follow its page setup.
  int setup_ops = 0;
  Box clip;  // points, in the side's space: the page stays inside it

  void add(PlaceOp::Kind kind, double x, double y = 0) {
    ops[static_cast<std::size_t>(op_count++)] = {kind, x, y};
  }
};

// A line drawn over the side (from ll to ur), or a filled rectangle.
struct Mark {
  enum Kind : std::uint8_t { kLine, kFilled };
  Kind kind = kLine;
  Box box;  // points, in the side's space
};

struct SidePlacement {
  bool suppressed = false;  // a scale of 0: the side carries no page
  // Whether the PostScript side clips each page to its half (PDF sides
  // always do): only where an option moves pages toward the fold.
  bool clipped = false;
  HalfPlacement half[2];
  std::vector<Mark> marks;
};

// Where a side stands in the book, as its planner knows it.
struct SideInfo {
  std::int64_t signature = 0;  // 0 for the first signature, or sheet group
  std::int64_t sheet = 0;      // place in the signature, 0 = outermost
  std::int64_t sheets_in_signature = 1;
  // The side faces the inside of its folded signature (the bound book's
  // front sides); false for its outside.
  bool inside = false;
};

// The scale of a placed page: the page's height into the sheet's width or
// its width into half the sheet's height, whichever is smaller, magnified.
double two_up_scale(const sheet_measurements& m);

// The placement of every side of a run, from its settings; made once.
class SideGeometry {
 public:
  SideGeometry(const RunSettings& s, char action);

  // The side of `stream` with the physical pages `left` and `right` as the
  // planner gives them.
  void place(Stream stream, std::int64_t left, std::int64_t right,
             const SideInfo& info, SidePlacement& out) const;

  // The pages of the left and the right half of such a side.
  void pages(std::int64_t left, std::int64_t right, std::int64_t out[2]) const {
    out[0] = book_.rtl ? right : left;
    out[1] = book_.rtl ? left : right;
  }

  // Whether a page copied whole (action C) to `stream` is turned 180 degrees
  // on its side. Copied pages are portrait, so a printer that flips on the
  // long edge prints their backs upright: only --flip=short given, or a
  // second pass that takes the stack turned, turns the pages printed second.
  bool copied_page_turned(Stream stream) const;

  // Whether every side of the run has the same operations, clips and marks
  // (only the pages differ).
  bool uniform() const { return uniform_; }

 private:
  bool turned_second_pass() const;
  void place_half(int half, std::int64_t page, bool second, bool turned,
                  double creep, HalfPlacement& out) const;
  void add_marks(bool second, bool turned, const SideInfo& info,
                 std::vector<Mark>& marks) const;

  sheet_measurements m_;
  BookOptions book_;
  char action_;
  bool one_file_;
  int upside_down_[2];
  double scale_;
  bool uniform_;
};

}  // namespace qs

#endif
