// PDF sheet sides rendered: every half must show its input page as the
// page renders alone, where the PostScript side would put it, upright or
// turned; blank halves and zero scale empty; nothing outside a page's
// visible box and nothing across the fold. Copied pages stay as they were.
#include "pdf/pdf_sheets.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <string>
#include <vector>

#include "impose/placement.h"
#include "pdf/pdf_doc.h"
#include "pdf_fixtures.h"

namespace qs {
namespace {

using namespace pdf_testing;

// At 48 dpi one point is 2/3 of a pixel, so an A4 side is about 397 by 562 pixels. The pages alone
// are rendered at other resolutions, so points are matched by fractions of the page, not by pixel.
constexpr int kDpi = 48;

sheet_measurements paper(double w, double h) {
  sheet_measurements m;
  m.width = w;
  m.height = h;
  return m;
}

// Reads the inputs with their report lines kept off the test's output.
std::string read_all(PDF_doc& doc, const std::vector<std::string>& paths) {
  ::testing::internal::CaptureStdout();
  // Page indices run on across the inputs in this order: after a file of 6 pages, the next file's
  // first page is index 6.
  for (const std::string& p : paths) doc.read(p, input_of(p));
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// The size of a fixture page as it is shown: its visible box, turned.
void shown_size(const FixturePage& p, double& w, double& h) {
  Box v = p.crop ? *p.crop : p.media;
  // A negative turn counts too: -90 becomes 270, and 270 % 180 is 90, so width and height swap.
  const bool sideways = normal_rotation(p.rotate) % 180 != 0;
  // A fixture's 0 means the key is absent, which stands for a unit of 1.
  const double unit = p.user_unit != 0 ? p.user_unit : 1;
  w = (sideways ? v.height() : v.width()) * unit;
  h = (sideways ? v.width() : v.height()) * unit;
}

// Both pointers are set together or not at all: check_half() tests only `alone` and then
// dereferences `page`. They borrow from the caller's vectors, which must not be resized meanwhile.
struct Half {
  const Image* alone = nullptr;  // the input page rendered alone; null: blank
  const FixturePage* page = nullptr;
  bool upside_down = false;
};

// Compares one half of a rendered side with its page rendered alone, at the
// quarter points of the page's cells: the colour at a point of the page as
// shown must be where the paper fit and the two-up matrix put it.
void check_half(const Image& side, const sheet_measurements& m, bool right,
                const Half& h, const std::string& what) {
  const double W = m.width * 72, H = m.height * 72, px = kDpi / 72.0;
  const Box half = half_of(m, right, h.upside_down).clip;
  // Leaves out a rim of 2 pixels (3 points) inside the clip box, where smoothed edges and the
  // rounded page size could mix in a neighbour's colour.
  auto in_half = [&](double x, double y) {
    return x > half.llx + 2 / px && x < half.urx - 2 / px && y > half.lly + 2 / px &&
           y < half.ury - 2 / px;
  };
  if (h.alone == nullptr) {
    int ink = 0;
    // Image rows run down from the top while PDF y runs up from the bottom, hence H - y / px.
    for (int y = 0; y < side.height; ++y)
      for (int x = 0; x < side.width; ++x)
        if (in_half(x / px, H - y / px) && !is_white(side.at(x, y))) ++ink;
    EXPECT_EQ(ink, 0) << what << ": a blank half has ink";
    return;
  }
  double bw, bh;
  shown_size(*h.page, bw, bh);
  // The uniform scale that fits the shown page into the paper's box. A landscape A4 page, 841.89
  // by 595.28, gets min(0.708, 1.416) = 0.708.
  const double f = std::fmin(W / bw, H / bh);
  const Matrix place = placement_matrix(half_of(m, right, h.upside_down));
  // The quarter points of the cells as the page is shown: a page turned
  // sideways shows its 3 by 4 cells as 4 by 3.
  const bool sideways = normal_rotation(h.page->rotate) % 180 != 0;
  const int columns = sideways ? 4 : 3, rows = sideways ? 3 : 4;
  int compared = 0;
  // Two points per cell in each direction: i / 2 is the cell and i % 2 picks its first or last
  // quarter. With 3 columns, i = 3 gives u = (1 + 0.75) / 3 = 0.583. Quarter points stay clear of
  // the cell borders, where colours blend.
  for (int i = 0; i < 2 * columns; ++i)
    for (int j = 0; j < 2 * rows; ++j) {
      const double u = (i / 2 + (i % 2 ? 0.75 : 0.25)) / columns;
      const double v = (j / 2 + (j % 2 ? 0.75 : 0.25)) / rows;
      // u and v stay below 1, so the index is always within the image.
      const unsigned char* want =
          h.alone->at(static_cast<int>(u * h.alone->width), static_cast<int>(v * h.alone->height));
      double x, y;
      // Undoes the fractions in two steps: first into the paper's box, past the centring margin,
      // then through the half's matrix. v counts from the top, so 1 - v is used. For landscape A4
      // on A4 the fitted height is about 421 of 843 points, which leaves 211 below and above.
      transform(place, (W - f * bw) / 2 + f * u * bw, (H - f * bh) / 2 + f * (1 - v) * bh, x, y);
      if (!in_half(x, y)) continue;
      const int sx = static_cast<int>(x * px), sy = static_cast<int>((H - y) * px);
      // A shift can move part of a half's clip box off the sheet, so a point within the clip may
      // still have no pixel.
      if (!side.inside(sx, sy)) continue;
      ++compared;
      const unsigned char* got = side.at(sx, sy);
      // On an opaque page neighbouring columns differ by 110 in green and rows by 75 in blue, so
      // the tolerance of 24 a channel absorbs rendering differences but not a wrong cell.
      EXPECT_TRUE(near(got, want)) << what << (right ? " right" : " left") << " at u " << u
                                   << " v " << v << ": got " << int{got[0]} << "," << int{got[1]}
                                   << "," << int{got[2]} << " want " << int{want[0]} << ","
                                   << int{want[1]} << "," << int{want[2]};
    }
  // There are 48 points whichever way the page is turned (6 by 8 or 8 by 6). Half of them must
  // have been compared, or a half whose points were nearly all skipped would pass unnoticed.
  EXPECT_GE(compared, 24) << what << ": too few points in the half";
}

// Fixtures paint their whole media box magenta before the cells cover the visible box, so magenta
// on a side means that a crop box did not clip.
void check_no_magenta(const Image& side, const std::string& what) {
  int magenta = 0;
  for (int y = 0; y < side.height; ++y)
    for (int x = 0; x < side.width; ++x) magenta += is_magenta(side.at(x, y));
  EXPECT_EQ(magenta, 0) << what << ": paint from outside a visible box";
}

// Each pair in `sides` is left then right and makes one output page, in the order listed.
struct SideCase {
  const char* what;
  sheet_measurements m;
  int left_upside_down, right_upside_down;
  std::vector<FixturePage> pages;
  std::vector<std::pair<int, int>> sides;  // physical indices; outside: blank
};

std::vector<SideCase> side_cases() {
  const FixturePage a4;
  FixturePage letter;
  letter.media = {0, 0, 612, 792};
  FixturePage landscape;
  landscape.media = {0, 0, 841.89, 595.28};
  FixturePage turned;  // an offset crop box, shown turned clockwise
  // The media box is 800 by 950 around a crop of 400 by 600, so there is plenty of magenta to
  // leak. Turned, the page shows as 600 by 400.
  turned.media = {-100, -50, 700, 900};
  turned.crop = {20, 40, 420, 640};
  turned.rotate = 90;
  FixturePage a5_back;
  a5_back.media = {0, 0, 419.53, 595.28};
  a5_back.rotate = -90;
  FixturePage upside;
  upside.rotate = 180;
  upside.split_contents = true;
  FixturePage unit;
  unit.media = {0, 0, 306, 396};
  // 306 by 396 in units of 2 shows as Letter, 612 by 792.
  unit.user_unit = 2;
  FixturePage transparent;
  transparent.transparent = true;
  // The sides below name these pages by position, 0 for letter up to 7 for transparent, so a new
  // page belongs at the end.
  const std::vector<FixturePage> mixed = {letter, landscape, turned,      a5_back,
                                          upside, a4,        unit,        transparent};

  sheet_measurements a4_moved = paper(kA4Width, kA4Height);
  a4_moved.magnification = 20;
  a4_moved.gutter = 0.3;
  a4_moved.shift_x = 0.4;
  a4_moved.shift_y = -0.2;
  sheet_measurements letter_small = paper(8.5, 11);
  letter_small.magnification = -25;
  letter_small.gutter = -0.5;
  // Blanks come from both ends of the range: -1, and an index equal to the page count, such as 5
  // of 5 or 8 of 8. The first case also places page 4 on two sides, once left and once right.
  return {
      {"A4 pages on A4", paper(kA4Width, kA4Height), 0, 0, pages_of(5),
       {{0, 1}, {2, 3}, {4, 5}, {-1, 4}}},
      {"A4 pages on Letter, right turned", paper(8.5, 11), 0, 1, pages_of(4), {{3, 0}, {1, 2}}},
      {"magnified, gutter, shift, both turned", a4_moved, 1, 1, pages_of(2), {{0, 1}}},
      {"smaller, negative gutter", letter_small, 1, 0, pages_of(2), {{1, 0}}},
      {"mixed boxes and turns on A4", paper(kA4Width, kA4Height), 0, 0, mixed,
       {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
      {"mixed boxes and turns on Letter", paper(8.5, 11), 1, 0, mixed, {{3, 2}, {6, 4}, {7, 8}}},
  };
}

TEST(PDFSheets, HalvesShowTheirPagesWhereThePostScriptSidePutsThem) {
  if (!have_renderer()) GTEST_SKIP() << "pdftoppm missing";
  for (const SideCase& c : side_cases()) {
    TempDir dir;
    const std::string in = make_pdf(dir.path("in.pdf"), c.pages);
    // Sized once, before any Half points into it.
    std::vector<Image> alone(c.pages.size());
    for (std::size_t k = 0; k < c.pages.size(); ++k)
      ASSERT_TRUE(render(in, static_cast<int>(k) + 1, 36, alone[k])) << c.what;
    PDF_doc doc;
    read_all(doc, {in});
    PDF_sheets sheets(doc, settings_of(c.m, c.left_upside_down, c.right_upside_down, true), 'B');
    for (auto [l, r] : c.sides) sheets.put_side(Stream::kFront, l, r);
    EXPECT_EQ(sheets.pages_written(Stream::kFront), static_cast<std::int64_t>(c.sides.size()));
    const std::string out = dir.path("out.pdf");
    ASSERT_TRUE(write_to(sheets, Stream::kFront, out));
    for (std::size_t i = 0; i < c.sides.size(); ++i) {
      Image side;
      ASSERT_TRUE(render(out, static_cast<int>(i) + 1, kDpi, side)) << c.what;
      // The renderer yields whole pixels, while A4 at 48 dpi is 397.27 wide.
      EXPECT_NEAR(side.width, c.m.width * kDpi, 1.5) << c.what;
      EXPECT_NEAR(side.height, c.m.height * kDpi, 1.5) << c.what;
      const std::string what = std::string(c.what) + ", side " + std::to_string(i + 1);
      const int index[2] = {c.sides[i].first, c.sides[i].second};
      for (int half = 0; half < 2; ++half) {
        Half h;
        if (index[half] >= 0 && index[half] < static_cast<int>(c.pages.size())) {
          h.alone = &alone[static_cast<std::size_t>(index[half])];
          h.page = &c.pages[static_cast<std::size_t>(index[half])];
        }
        h.upside_down = (half == 0 ? c.left_upside_down : c.right_upside_down) != 0;
        check_half(side, c.m, half == 1, h, what);
      }
      check_no_magenta(side, what);
    }
  }
}

TEST(PDFSheets, ZeroScaleWritesEmptySides) {
  if (!have_renderer()) GTEST_SKIP() << "pdftoppm missing";
  TempDir dir;
  const std::string in = make_pdf(dir.path("in.pdf"), pages_of(2));
  PDF_doc doc;
  read_all(doc, {in});
  sheet_measurements m = paper(8.5, 11);
  // -100 brings the scale to zero; the two streams must still each get a page of the full paper
  // size, 8.5 * 72 = 612 by 11 * 72 = 792.
  m.magnification = -100;
  PDF_sheets sheets(doc, settings_of(m, 0, 0, false), 'B');
  sheets.put_side(Stream::kFront, 0, 1);
  sheets.put_side(Stream::kBack, 1, 0);
  for (Stream s : {Stream::kFront, Stream::kBack}) {
    const std::string out = dir.path(s == Stream::kFront ? "f.pdf" : "b.pdf");
    ASSERT_TRUE(write_to(sheets, s, out));
    Image side;
    ASSERT_TRUE(render(out, 1, 24, side));
    int ink = 0;
    for (int y = 0; y < side.height; ++y)
      for (int x = 0; x < side.width; ++x) ink += !is_white(side.at(x, y));
    EXPECT_EQ(ink, 0);
    QPDF q;
    q.processFile(out.c_str());
    ASSERT_EQ(q.getAllPages().size(), 1u);
    EXPECT_EQ(QPDFObjectHandle(q.getAllPages()[0]).getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
  }
}

// Copied pages render as they did, keep their annotations and boxes; a
// blank position is an empty page of the paper's size. Two streams are two
// documents.
TEST(PDFSheets, CopiedPagesStayAsTheyWere) {
  if (!have_renderer()) GTEST_SKIP() << "pdftoppm missing";
  TempDir dir;
  FixturePage linked;
  linked.link = true;
  FixturePage turned;
  turned.media = {0, 0, 612, 792};
  turned.crop = {50, 50, 500, 700};
  turned.rotate = 270;
  const std::vector<FixturePage> pages = {linked, turned, linked};
  const std::string in = make_pdf(dir.path("in.pdf"), pages);
  PDF_doc doc;
  read_all(doc, {in});
  // Both halves are set upside down on purpose: a copied page must ignore that setting, which the
  // pixel comparison below would reveal.
  PDF_sheets sheets(doc, settings_of(paper(kA4Width, kA4Height), 1, 1, false), 'B');
  sheets.put_copied_page(Stream::kFront, 0);
  sheets.put_copied_page(Stream::kBack, 1);
  sheets.put_copied_page(Stream::kFront, 2);
  // Index 3 lies past the three input pages, so the back stream ends with a blank page.
  sheets.put_copied_page(Stream::kBack, 3);
  ASSERT_TRUE(write_to(sheets, Stream::kFront, dir.path("front.pdf")));
  ASSERT_TRUE(write_to(sheets, Stream::kBack, dir.path("back.pdf")));

  // The output file and the input page, from 1. The third entry is the second page of the front
  // file, hence the i == 2 below.
  const std::pair<const char*, int> copied[] = {{"front.pdf", 1}, {"back.pdf", 2}, {"front.pdf", 3}};
  for (std::size_t i = 0; i < 3; ++i) {
    Image want, got;
    ASSERT_TRUE(render(in, copied[i].second, 30, want));
    ASSERT_TRUE(render(dir.path(copied[i].first), i == 2 ? 2 : 1, 30, got));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    // Same renderer, same resolution and an unchanged page: the pixels must be equal, with no
    // tolerance.
    EXPECT_TRUE(got.pixels == want.pixels) << "page " << copied[i].second;
  }
  QPDF front;
  front.processFile(dir.path("front.pdf").c_str());
  ASSERT_EQ(front.getAllPages().size(), 2u);
  for (QPDFObjectHandle p : front.getAllPages()) {
    QPDFObjectHandle annots = p.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    EXPECT_EQ(annots.getArrayItem(0).getKey("/A").getKey("/URI").getStringValue(),
              "https://example.org/");
  }
  QPDF back;
  back.processFile(dir.path("back.pdf").c_str());
  ASSERT_EQ(back.getAllPages().size(), 2u);
  EXPECT_EQ(QPDFObjectHandle(back.getAllPages()[0]).getKey("/Rotate").getIntValue(), 270);
  QPDFObjectHandle blank = back.getAllPages()[1];
  // A4 in points rounded to six decimals, with trailing zeros dropped: 8.27649... * 72 =
  // 595.907280 is written 595.90728.
  EXPECT_EQ(blank.getKey("/MediaBox").unparse(), "[ 0 0 595.90728 842.740157 ]");
  EXPECT_FALSE(blank.hasKey("/Contents"));
}

// What the output keeps: the first input's document information, at least
// the inputs' version, one copy of a shared image, compressed object
// streams; and the same inputs give the same bytes.
TEST(PDFSheets, OutputKeepsInfoVersionAndSharedObjects) {
  TempDir dir;
  FixtureOptions first;
  first.version = "1.6";
  first.title = "Thesis";
  first.shared_image = true;
  FixtureOptions second;
  second.version = "1.7";
  second.title = "Appendix";
  const std::string a = make_pdf(dir.path("a.pdf"), pages_of(6), first);
  const std::string b = make_pdf(dir.path("b.pdf"), pages_of(2), second);
  std::string bytes[2];
  // Each round reads and imposes from scratch, so a time stamp or a random file ID in the output
  // would make the two results differ.
  for (std::string& out : bytes) {
    PDF_doc doc;
    read_all(doc, {a, b});
    PDF_sheets sheets(doc, settings_of(paper(kA4Width, kA4Height), 0, 0, true), 'B');
    // Four sides; the last, pages 6 and 7, comes wholly from the second input.
    for (int i = 0; i < 8; i += 2) sheets.put_side(Stream::kFront, i, i + 1);
    ASSERT_TRUE(write_to(sheets, Stream::kFront, dir.path("out.pdf")));
    out = file_bytes(dir.path("out.pdf"));
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_NE(bytes[0].find("/ObjStm"), std::string::npos);
  QPDF q;
  q.processFile(dir.path("out.pdf").c_str());
  // The higher version comes from the second input although the title comes from the first.
  EXPECT_EQ(q.getPDFVersion(), "1.7");
  EXPECT_EQ(q.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Thesis");
  // Six input pages draw the one image; copying it along with each page would leave six.
  int images = 0;
  for (QPDFObjectHandle o : q.getAllObjects())
    if (o.isStream() && o.getDict().getKey("/Subtype").isNameAndEquals("/Image")) ++images;
  EXPECT_EQ(images, 1);
  EXPECT_EQ(q.getAllPages().size(), 4u);
}

TEST(PDFSheets, AnUnwritableOutputIsReported) {
  TempDir dir;
  const std::string in = make_pdf(dir.path("in.pdf"), pages_of(1));
  PDF_doc doc;
  read_all(doc, {in});
  PDF_sheets sheets(doc, settings_of(paper(8.5, 11), 0, 0, true), 'B');
  sheets.put_side(Stream::kFront, 0, 1);
  // /dev/full opens normally and fails on writing. With buffered output the error may show only at
  // the close, which is why write_to() checks both.
  EXPECT_FALSE(write_to(sheets, Stream::kFront, "/dev/full"));
  // The failed attempt must leave the sheets intact, as the same object is written again here.
  EXPECT_TRUE(write_to(sheets, Stream::kFront, dir.path("x.pdf")));
}

}  // namespace
}  // namespace qs
