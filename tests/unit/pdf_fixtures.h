// PDF documents made for the tests, and the pages of a PDF rendered by
// pdftoppm, for the PDF module's tests.
//
// Page k of a fixture (from 1) is painted in a grid of 3 by 4 cells, each of
// its own colour, whose red part tells the page and whose green and blue
// parts tell the column and row; what lies outside its visible box is
// magenta. A half that shows the wrong page, or the right page turned or
// mirrored, shows other colours.
#ifndef QS_TESTS_UNIT_PDF_FIXTURES_H
#define QS_TESTS_UNIT_PDF_FIXTURES_H

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdf_sheets.h"
#include "pdf/placement.h"
#include "sps/input_buffer.h"

namespace qs::pdf_testing {

constexpr double kA4Width = 8.276490001840969;  // the program's A4, inches
constexpr double kA4Height = 11.704724409448819;

// The settings of a run on paper `m` with the pages of either half turned.
inline RunSettings settings_of(const sheet_measurements& m, int left_upside_down,
                               int right_upside_down, bool one_file) {
  RunSettings s;
  s.measurements = m;
  s.left_page_upside_down = left_upside_down;
  s.right_page_upside_down = right_upside_down;
  s.d_flag = one_file ? 1 : 0;
  return s;
}

// One half of a front side as the run's geometry places it.
inline HalfPlacement half_of(const sheet_measurements& m, bool right,
                             bool upside_down) {
  const int turned = upside_down ? 1 : 0;
  SidePlacement p;
  SideGeometry(settings_of(m, right ? 0 : turned, right ? turned : 0, true), 'B')
      .place(Stream::kFront, 0, 1, SideInfo{}, p);
  return p.half[right ? 1 : 0];
}

struct FixturePage {
  Box media{0, 0, 595.28, 841.89};  // A4
  std::optional<Box> crop;
  long long rotate = 0;
  double user_unit = 0;         // 0: none
  bool split_contents = false;  // the content in two streams
  bool link = false;            // a link annotation
  bool transparent = false;     // a transparency group, half-transparent paint
};

struct FixtureOptions {
  std::string version = "1.4";
  std::string title;
  bool shared_image = false;  // every page draws one image object
  std::string user_password;  // encrypted when either password is set
  std::string owner_password;
};

// A fresh folder for a test's files, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/qs-pdf-test-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    dir_ = name;
  }
  ~TempDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

inline void cell_colour(int page, int row, int column, int rgb[3]) {
  rgb[0] = 30 + (page * 53) % 200;
  rgb[1] = 20 + 110 * column;
  rgb[2] = 20 + 75 * row;
}

inline std::string colour_operator(const int rgb[3], const char* op) {
  return pdf_number(rgb[0] / 255.0) + " " + pdf_number(rgb[1] / 255.0) + " " +
         pdf_number(rgb[2] / 255.0) + " " + op + "\n";
}

inline std::string rect_fill(double x, double y, double w, double h) {
  return pdf_number(x) + " " + pdf_number(y) + " " + pdf_number(w) + " " +
         pdf_number(h) + " re f\n";
}

// The content of page k: magenta over the media box, then the cells over
// the visible box (the crop box, else the media box), rows from the top.
inline std::string page_content(int k, const FixturePage& p, bool image) {
  std::string c = "1 0 1 rg\n" + rect_fill(p.media.llx, p.media.lly,
                                           p.media.width(), p.media.height());
  const Box v = p.crop ? *p.crop : p.media;
  const double cw = v.width() / 3, ch = v.height() / 4;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      int rgb[3];
      cell_colour(k, row, col, rgb);
      c += colour_operator(rgb, "rg");
      c += rect_fill(v.llx + col * cw, v.ury - (row + 1) * ch, cw, ch);
    }
  if (image)
    c += "q 4 0 0 4 " + pdf_number(v.llx) + " " + pdf_number(v.lly) +
         " cm /Im Do Q\n";
  if (p.transparent)  // half-transparent white over the left column
    c += "q /Half gs 1 1 1 rg " + rect_fill(v.llx, v.lly, v.width() / 3, v.height()) + "Q\n";
  return c;
}

inline std::string make_pdf(const std::string& path,
                            const std::vector<FixturePage>& pages,
                            const FixtureOptions& options = {}) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle image;
  if (options.shared_image) {
    image = pdf.newStream(std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12));
    QPDFObjectHandle d = image.getDict();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(2));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(2));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  }
  int k = 0;
  for (const FixturePage& p : pages) {
    ++k;
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                     p.media.llx, p.media.lly, p.media.urx, p.media.ury)));
    if (p.crop)
      page.replaceKey("/CropBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                      p.crop->llx, p.crop->lly, p.crop->urx, p.crop->ury)));
    if (p.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
    if (p.user_unit != 0) page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(p.user_unit, 3));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (options.shared_image) {
      QPDFObjectHandle x = QPDFObjectHandle::newDictionary();
      x.replaceKey("/Im", image);
      resources.replaceKey("/XObject", x);
    }
    if (p.transparent) {
      resources.replaceKey("/ExtGState", QPDFObjectHandle::parse("<< /Half << /ca 0.5 /CA 0.5 >> >>"));
      page.replaceKey("/Group", QPDFObjectHandle::parse(
                                    "<< /S /Transparency /CS /DeviceRGB /I true >>"));
    }
    page.replaceKey("/Resources", resources);
    std::string content = page_content(k, p, options.shared_image);
    if (p.split_contents) {
      // Split inside an operator's operands: only joined is it content.
      std::size_t cut = content.size() / 2;
      while (content[cut] != ' ') ++cut;
      QPDFObjectHandle parts = QPDFObjectHandle::newArray();
      parts.appendItem(pdf.newStream(content.substr(0, cut)));
      parts.appendItem(pdf.newStream(content.substr(cut)));
      page.replaceKey("/Contents", parts);
    } else {
      page.replaceKey("/Contents", pdf.newStream(content));
    }
    if (p.link) {
      QPDFObjectHandle annots = QPDFObjectHandle::parse(
          "[ << /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 0]"
          " /A << /S /URI /URI (https://example.org/) >> >> ]");
      page.replaceKey("/Annots", annots);
    }
    pdf.addPage(pdf.makeIndirectObject(page), false);
  }
  if (!options.title.empty()) {
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(options.title));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  }
  QPDFWriter w(pdf, path.c_str());
  w.setStaticID(true);
  w.setMinimumPDFVersion(options.version);
  if (!options.user_password.empty() || !options.owner_password.empty())
    w.setR6EncryptionParameters(options.user_password.c_str(),
                                options.owner_password.c_str(), true, true, true,
                                true, true, true, qpdf_r3p_full, true);
  w.write();
  return path;
}

inline std::vector<FixturePage> pages_of(int count, const FixturePage& page = {}) {
  return std::vector<FixturePage>(static_cast<std::size_t>(count), page);
}

inline std::string file_bytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline InputRef input_of(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return InputBuffer::from_string("");
  InputRef in = InputBuffer::from_fd(fd);
  close(fd);
  return in;
}

// The stream's document written into a new file at `path`: whether the
// writer and the close succeeded.
inline bool write_to(PDF_sheets& sheets, Stream stream, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = sheets.write(stream, f);
  return std::fclose(f) == 0 && written;
}

struct Image {
  int width = 0, height = 0;
  std::string pixels;  // RGB, rows from the top
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(pixels.data()) +
           3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x));
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

inline bool have_renderer() {
  if (std::system("pdftoppm -v >/dev/null 2>&1") == 0) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << "missing test partner: pdftoppm";
  return false;
}

// Page `page` (from 1) of a PDF at `dpi`, as pdftoppm renders it.
inline bool render(const std::string& pdf, int page, int dpi, Image& image) {
  std::string cmd = "pdftoppm -cropbox -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                    " -l " + std::to_string(page) + " '" + pdf + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  std::string data;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) data.append(buf, n);
  if (pclose(p) != 0) return false;
  int maxval = 0, consumed = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxval,
                  &consumed) != 3 || maxval != 255)
    return false;
  image.pixels = data.substr(static_cast<std::size_t>(consumed) + 1);
  return image.pixels.size() ==
         3 * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

inline bool near(const unsigned char* a, const unsigned char* b, int tolerance = 24) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
  return true;
}

inline bool is_white(const unsigned char* p) { return p[0] > 245 && p[1] > 245 && p[2] > 245; }

// Cells are never as red as this.
inline bool is_magenta(const unsigned char* p) { return p[0] > 240 && p[1] < 30 && p[2] > 240; }

}  // namespace qs::pdf_testing

#endif
