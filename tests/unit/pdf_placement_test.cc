// Where a PDF page lands on a sheet side: the matrix must be the transform
// that the PostScript side sets up (read back from its own lines), and a
// page of any box and /Rotate must fill the paper's box upright, centred.
#include "pdf/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "impose/placement.h"
#include "ps/put2up.h"
#include "sps/output.h"
#include "test_util.h"

namespace qs {
namespace {

constexpr double kA4Width = 8.276490001840969;
constexpr double kA4Height = 11.704724409448819;

sheet_measurements paper(double w, double h, double mag = 0, double gutter = 0,
                         double sx = 0, double sy = 0) {
  sheet_measurements m;
  m.width = w;
  m.height = h;
  m.magnification = mag;
  m.gutter = gutter;
  m.shift_x = sx;
  m.shift_y = sy;
  return m;
}

// The placement of a front side with the given pages turned.
SidePlacement placement_of(const sheet_measurements& m, int left_turned,
                           int right_turned, Stream stream = Stream::kFront,
                           const BookOptions& book = {}) {
  RunSettings s;
  s.measurements = m;
  s.left_page_upside_down = left_turned;
  s.right_page_upside_down = right_turned;
  s.book = book;
  SidePlacement p;
  SideGeometry(s, 'B').place(stream, 0, 1, SideInfo{}, p);
  return p;
}

// The PostScript of one side, as put_2up writes it.
std::string ps_side(const SidePlacement& p) {
  const Text left = Text::owning("(L) show\n");
  const Text right = Text::owning("(R) show\n");
  return testing_util::written_by([&](SPS_out& out) {
    put_2up(out, side_lines("/showpage {} def\n", p), left, right);
  });
}

// The current transformation at each placed page of a PostScript side: the
// translate, rotate and scale lines interpreted as a PostScript interpreter
// does, from the identity at every "save".
std::vector<Matrix> placed_ctms(const std::string& ps) {
  std::vector<Matrix> ctms;
  Matrix ctm;
  std::istringstream lines(ps);
  std::string line;
  while (std::getline(lines, line)) {
    double x, y;
    int deg;
    char tail[32];
    if (line == "save 100 dict begin") {
      ctm = Matrix{};
    } else if (std::sscanf(line.c_str(), "%lf 72 mul %lf 72 mul %31s", &x, &y, tail) == 3 &&
               std::string(tail) == "translate") {
      ctm = concat(ctm, translation(x * 72, y * 72));
    } else if (std::sscanf(line.c_str(), "%d %31s", &deg, tail) == 2 &&
               std::string(tail) == "rotate") {
      ctm = concat(ctm, rotation(deg));
    } else if (std::sscanf(line.c_str(), "%lf dup %31s", &x, tail) == 2 &&
               std::string(tail) == "scale") {
      ctm = concat(ctm, scaling(x));
    } else if (line == "%%BeginDocument: two_in_one") {
      ctms.push_back(ctm);
    }
  }
  return ctms;
}

void expect_near(const Matrix& got, const Matrix& want, const std::string& what) {
  // The PostScript numbers have six significant digits.
  const double unit = 2e-5, points = 0.02;
  EXPECT_NEAR(got.a, want.a, unit) << what;
  EXPECT_NEAR(got.b, want.b, unit) << what;
  EXPECT_NEAR(got.c, want.c, unit) << what;
  EXPECT_NEAR(got.d, want.d, unit) << what;
  EXPECT_NEAR(got.e, want.e, points) << what;
  EXPECT_NEAR(got.f, want.f, points) << what;
}

TEST(PDFPlacement, MatrixIsThePostScriptSidesTransform) {
  const sheet_measurements cases[] = {
      paper(kA4Width, kA4Height),
      paper(8.5, 11),
      paper(8.5, 11, -10, 0.5, 0.25, 0),          // the worked example
      paper(kA4Width, kA4Height, 12.5, 0.4, -0.3, 0.7),
      paper(11, 8.5, 0, 1, 0, -2),                 // -w above -h
      paper(kA4Width, kA4Height, -150, 0.2, 0, 0), // a negative scale
      paper(5.8, 8.3, 35, -0.2, 0.1, 0.1),
  };
  // Back sides turned for a long-edge flip and shifted on their own.
  BookOptions turned_back;
  turned_back.flip = Flip::kLong;
  turned_back.back_shift_x = 0.3;
  turned_back.back_shift_y = -0.2;
  for (const sheet_measurements& m : cases)
    for (int turned : {0, 1})
      for (Stream stream : {Stream::kFront, Stream::kBack}) {
        const SidePlacement p = placement_of(m, turned, !turned, stream, turned_back);
        std::vector<Matrix> ps = placed_ctms(ps_side(p));
        ASSERT_EQ(ps.size(), 2u);
        std::string what = "w " + std::to_string(m.width) + " h " +
                           std::to_string(m.height) + " mag " +
                           std::to_string(m.magnification) + " left turned " +
                           std::to_string(turned) + " back " +
                           std::to_string(stream == Stream::kBack);
        expect_near(placement_matrix(p.half[0]), ps[0], what + " left");
        expect_near(placement_matrix(p.half[1]), ps[1], what + " right");
      }
}

// Where the paper's portrait box lands: each page within its own half, the
// halves meeting at the fold, which moves with the shift.
TEST(PDFPlacement, PagesFillTheirHalves) {
  const sheet_measurements m = paper(kA4Width, kA4Height, 0, 0, 0.5, 0.25);
  const double W = m.width * 72, H = m.height * 72;
  const SidePlacement p = placement_of(m, 0, 0);
  for (bool right : {false, true}) {
    Box half = p.half[right ? 1 : 0].clip;
    EXPECT_NEAR(half.height(), H / 2, 1e-9);
    EXPECT_NEAR(half.width(), W, 1e-9);
    EXPECT_NEAR(right ? half.lly : half.ury, H / 2 + 0.5 * 72, 1e-9);
    EXPECT_NEAR(half.llx, -0.25 * 72, 1e-9);
    Matrix t = placement_matrix(p.half[right ? 1 : 0]);
    // A4 proportions: the page fills its half exactly.
    double x0, y0, x1, y1;
    transform(t, 0, 0, x0, y0);
    transform(t, W, H, x1, y1);
    EXPECT_NEAR(std::fmin(x0, x1), half.llx, 1e-6);
    EXPECT_NEAR(std::fmax(x0, x1), half.urx, 1e-6);
    EXPECT_NEAR(std::fmin(y0, y1), half.lly, 1e-6);
    EXPECT_NEAR(std::fmax(y0, y1), half.ury, 1e-6);
  }
}

// A page's visible box, turned by /Rotate, scaled uniformly into the paper's
// box and centred: the corner shown at the top left lands at the top left
// of the fitted area, the one shown at the bottom right at its bottom right.
TEST(PDFPlacement, VisibleBoxFitsThePaperUpright) {
  struct Case {
    Box box;
    int rotate;
    double unit;
  };
  const double W = 595.9, H = 842.7;
  const Case cases[] = {
      {{0, 0, W, H}, 0, 1},          // the paper's own size
      {{0, 0, 612, 792}, 0, 1},      // Letter on A4
      {{0, 0, 841.89, 595.28}, 0, 1}, // A4 landscape
      {{30, 40, 330, 640}, 90, 1},   // an offset box, turned
      {{-50, 10, 250, 410}, 180, 1},
      {{0, 0, 612, 792}, 270, 1},
      {{0, 0, 300, 420}, 0, 2},      // /UserUnit 2: A4 as well
  };
  for (const Case& c : cases) {
    Matrix t = paper_fit_matrix(c.box, c.rotate, c.unit, W, H);
    const bool sideways = c.rotate == 90 || c.rotate == 270;
    double bw = (sideways ? c.box.height() : c.box.width()) * c.unit;
    double bh = (sideways ? c.box.width() : c.box.height()) * c.unit;
    double f = std::fmin(W / bw, H / bh);
    double fw = f * bw, fh = f * bh;
    // The corners of the box in default space as they are shown: top left,
    // then bottom right.
    double tl[2], br[2];
    const Box& b = c.box;
    switch (c.rotate) {
      case 0: tl[0] = b.llx; tl[1] = b.ury; br[0] = b.urx; br[1] = b.lly; break;
      case 90: tl[0] = b.llx; tl[1] = b.lly; br[0] = b.urx; br[1] = b.ury; break;
      case 180: tl[0] = b.urx; tl[1] = b.lly; br[0] = b.llx; br[1] = b.ury; break;
      default: tl[0] = b.urx; tl[1] = b.ury; br[0] = b.llx; br[1] = b.lly; break;
    }
    double x, y;
    transform(t, tl[0], tl[1], x, y);
    EXPECT_NEAR(x, (W - fw) / 2, 1e-6) << c.rotate;
    EXPECT_NEAR(y, (H + fh) / 2, 1e-6) << c.rotate;
    transform(t, br[0], br[1], x, y);
    EXPECT_NEAR(x, (W + fw) / 2, 1e-6) << c.rotate;
    EXPECT_NEAR(y, (H - fh) / 2, 1e-6) << c.rotate;
    EXPECT_TRUE(std::fabs(fw - W) < 1e-6 || std::fabs(fh - H) < 1e-6);
  }
}

TEST(PDFPlacement, RotationAndNumbers) {
  EXPECT_EQ(normal_rotation(0), 0);
  EXPECT_EQ(normal_rotation(-90), 270);
  EXPECT_EQ(normal_rotation(450), 90);
  EXPECT_EQ(normal_rotation(45), 0);
  EXPECT_EQ(normal_rotation(-9223372036854775807LL - 1), 0);
  EXPECT_EQ(pdf_number(0.0), "0");
  EXPECT_EQ(pdf_number(-1e-9), "0");
  EXPECT_EQ(pdf_number(-12.5), "-12.5");
  EXPECT_EQ(pdf_number(1e-5), "0.00001");
  EXPECT_EQ(pdf_number(3e8), "300000000");
  EXPECT_EQ(pdf_number(0.7071067811), "0.707107");
}

}  // namespace
}  // namespace qs
