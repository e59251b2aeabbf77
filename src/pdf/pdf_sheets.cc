#include "pdf/pdf_sheets.h"

#include <qpdf/PDFVersion.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "impose/placement.h"
#include "pdf/pdf_doc_impl.h"
#include "pdf/placement.h"

namespace qs {

namespace {

// A placement whose numbers exceed this is not drawn: no viewer takes them.
constexpr double kLargestNumber = 1e9;

struct Output {
  std::unique_ptr<QPDF> pdf;
  std::int64_t pages_written = 0;
  std::vector<QPDFObjectHandle> forms;  // by physical page index, once made
  // The page whose form a copied content stream became.
  std::map<QPDFObjGen, std::int64_t> content_of;
  // By input: the objects copied or about to be, walked for their depth.
  std::map<const QPDF*, std::set<QPDFObjGen>> walked;
};

// A page, as its own file gives it, and where it goes on the paper.
struct Form {
  bool made = false;
  bool placeable = false;
  Box visible;
  Matrix fit;  // default space to the paper's portrait box
  QPDFObjectHandle content;    // one stream of the file
  QPDFObjectHandle resources;  // indirect objects of the file, or null
  QPDFObjectHandle group;
};

// The format's limits: a box's coordinates within those of an integer, a
// page's sides within 14,400 of its units, a /UserUnit a real number.
constexpr double kLargestCoordinate = 2147483647.0;
constexpr double kLargestSide = 14400.0;
constexpr double kSmallestReal = 1.175e-38;
constexpr double kLargestReal = 3.403e38;

// The box a page takes when its /MediaBox is missing or not a box: Letter,
// as viewers take it.
constexpr Box kDefaultMediaBox{0, 0, 612, 792};

enum class BoxEntry { kNone, kValid, kOutOfRange };

// A rectangle entry: four finite numbers, in either order of the corners,
// of some area; out of range past the largest coordinate.
BoxEntry box_of(QPDFObjectHandle h, Box& box) {
  if (!h.isRectangle()) return BoxEntry::kNone;
  QPDFObjectHandle::Rectangle r = h.getArrayAsRectangle();
  box = {std::fmin(r.llx, r.urx), std::fmin(r.lly, r.ury),
         std::fmax(r.llx, r.urx), std::fmax(r.lly, r.ury)};
  for (double v : {box.llx, box.lly, box.urx, box.ury})
    if (!std::isfinite(v)) return BoxEntry::kNone;
  if (!(box.width() > 0 && box.height() > 0)) return BoxEntry::kNone;
  for (double v : {box.llx, box.lly, box.urx, box.ury})
    if (std::fabs(v) > kLargestCoordinate) return BoxEntry::kOutOfRange;
  return BoxEntry::kValid;
}

bool same_box(const Box& a, const Box& b) {
  return a.llx == b.llx && a.lly == b.lly && a.urx == b.urx && a.ury == b.ury;
}

// The part of a box entry within `media`, when the entry is a box and that
// part has some area.
bool box_within(QPDFObjectHandle h, const Box& media, Box& box) {
  Box b;
  if (box_of(h, b) == BoxEntry::kNone) return false;
  box = {std::fmax(b.llx, media.llx), std::fmax(b.lly, media.lly),
         std::fmin(b.urx, media.urx), std::fmin(b.ury, media.ury)};
  return box.width() > 0 && box.height() > 0;
}

// Where a page shows and how, as viewers read its entries: a /MediaBox
// that is not a box is Letter, a /CropBox outside it is the media box, a
// /Rotate that is not a multiple of 90 is 0 (-270 is 90), a /UserUnit that
// is not a positive real number is 1. Ends the program on a media box
// beyond the format's limits.
struct Geometry {
  Box media;
  Box visible;  // the crop box within the media box
  int turn = 0;
  double user_unit = 1;
  bool user_unit_valid = false;  // the page's own entry stands
};

Geometry geometry_of(const PDF_page& p) {
  Geometry g;
  QPDFObjectHandle page = p.page;
  const BoxEntry media = box_of(page.getKey("/MediaBox"), g.media);
  if (media == BoxEntry::kNone) g.media = kDefaultMediaBox;
  if (media == BoxEntry::kOutOfRange || g.media.width() > kLargestSide ||
      g.media.height() > kLargestSide)
    fatal_with(kPDFBoxOutOfRange, {p.source->name, std::to_string(p.number)});
  if (!box_within(page.getKey("/CropBox"), g.media, g.visible)) g.visible = g.media;
  QPDFObjectHandle rotate = page.getKey("/Rotate");
  if (rotate.isInteger()) g.turn = normal_rotation(rotate.getIntValue());
  QPDFObjectHandle unit = page.getKey("/UserUnit");
  const double u = unit.isNumber() ? unit.getNumericValue() : 0;
  g.user_unit_valid = u >= kSmallestReal && u <= kLargestReal;
  if (g.user_unit_valid) g.user_unit = u;
  return g;
}

QPDFObjectHandle rectangle(const Box& b) {
  return QPDFObjectHandle::newArray(
      QPDFObjectHandle::Rectangle(b.llx, b.lly, b.urx, b.ury));
}

// A box entry of a copied page as `box`: the page's own entry where it
// says the same, else the box written out; no entry when `keep` is false.
void set_box(QPDFObjectHandle page, const char* key, const Box& box, bool keep) {
  Box own;
  if (!keep)
    page.removeKey(key);
  else if (box_of(page.getKey(key), own) != BoxEntry::kValid || !same_box(own, box))
    page.replaceKey(key, rectangle(box));
}

// The page's entries made what viewers take them for, so that a copy of it
// is a valid page: its boxes, turn and unit, and contents of streams only.
void make_copyable(const PDF_page& p) {
  const Geometry g = geometry_of(p);
  QPDFObjectHandle page = p.page;
  set_box(page, "/MediaBox", g.media, true);
  set_box(page, "/CropBox", g.visible, !same_box(g.visible, g.media));
  for (const char* key : {"/BleedBox", "/TrimBox", "/ArtBox"}) {
    Box b;
    const bool keep = box_within(page.getKey(key), g.media, b);
    set_box(page, key, b, keep);
  }
  if (g.turn == 0)
    page.removeKey("/Rotate");
  else
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(g.turn));
  if (!g.user_unit_valid) page.removeKey("/UserUnit");
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) return;
  std::vector<QPDFObjectHandle> streams;
  if (contents.isArray())
    for (QPDFObjectHandle part : contents.aitems())
      if (part.isStream()) streams.push_back(part);
  if (streams.empty())
    page.removeKey("/Contents");
  else if (streams.size() != static_cast<std::size_t>(contents.getArrayNItems()))
    page.replaceKey("/Contents", QPDFObjectHandle::newArray(streams));
}

// The content of a page made of several streams, joined into one: each
// decoded, a line end after each. A part that does not decode gives what it
// could and the library's warning, which names the damaged file.
class JoinedContents : public QPDFObjectHandle::StreamDataProvider {
 public:
  explicit JoinedContents(QPDFObjectHandle parts) : parts_(parts) {}
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    for (QPDFObjectHandle part : parts_.aitems()) {
      if (!part.isStream()) continue;
      Pl_Buffer decoded("content part");
      part.pipeStreamData(&decoded, nullptr, 0, qpdf_dl_specialized);
      std::unique_ptr<Buffer> b(decoded.getBuffer());
      pipeline->write(b->getBuffer(), b->getSize());
      pipeline->write(reinterpret_cast<const unsigned char*>("\n"), 1);
    }
    pipeline->finish();
  }

 private:
  QPDFObjectHandle parts_;
};

bool drawable(const Matrix& m) {
  if (!is_finite(m)) return false;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (std::fabs(v) > kLargestNumber) return false;
  return true;
}

std::string cm_operator(const Matrix& m) {
  std::string t;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) t += pdf_number(v) + " ";
  return t + "cm";
}

std::string rectangle_numbers(const Box& b) {
  return pdf_number(b.llx) + " " + pdf_number(b.lly) + " " +
         pdf_number(b.width()) + " " + pdf_number(b.height());
}

std::string clip_operator(const Box& b) {
  return rectangle_numbers(b) + " re W n";
}

// The marks in thin black lines, over both pages.
std::string mark_operators(const std::vector<Mark>& marks) {
  if (marks.empty()) return std::string();
  std::string t = "q 0 G 0 g 0.3 w [] 0 d\n";
  for (const Mark& k : marks) {
    if (k.kind == Mark::kFilled) {
      t += rectangle_numbers(k.box) + " re f\n";
      continue;
    }
    t += pdf_number(k.box.llx) + " " + pdf_number(k.box.lly) + " m " +
         pdf_number(k.box.urx) + " " + pdf_number(k.box.ury) + " l S\n";
  }
  return t + "Q\n";
}

// The page added last turned by 180 degrees more than it was.
void turn_last_page(QPDF& pdf) {
  QPDFObjectHandle page = pdf.getAllPages().back();
  QPDFObjectHandle rotate = page.getKey("/Rotate");
  const long long turn = rotate.isInteger() ? rotate.getIntValue() : 0;
  page.replaceKey("/Rotate",
                  QPDFObjectHandle::newInteger((normal_rotation(turn) + 180) % 360));
}

}  // namespace

struct PDF_sheets::Impl {
  PDF_doc::Impl& doc;
  SideGeometry geometry;
  SidePlacement placement;  // of the side being written
  double paper_width, paper_height;  // points
  std::vector<Output> outputs;
  std::vector<Form> forms;
  // The viewer preference of a one-file book with --flip: the duplex
  // printing that its sides need; null for none.
  const char* duplex = nullptr;

  Output& output(Stream s) {
    return outputs[s == Stream::kBack && outputs.size() > 1 ? 1 : 0];
  }
  // Null outside the document and for an entry that stands as a blank.
  PDF_page* page(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(doc.pages.size()))
      return nullptr;
    PDF_page& p = doc.pages[static_cast<std::size_t>(index)];
    return p.blank ? nullptr : &p;
  }
  // Copies an object of the page's file into the output; ends the program
  // when it is nested deeper than the library can copy.
  QPDFObjectHandle copy_in(Output& out, const PDF_page& p, QPDFObjectHandle h) {
    if (!copy_within_depth(h, out.walked[p.source->pdf.get()]))
      fatal_with(kPDFObjectsTooDeep, {p.source->name});
    return out.pdf->copyForeignObject(h);
  }
  Form& form(std::int64_t index);
  QPDFObjectHandle form_in(Output& out, std::int64_t index);
  QPDFObjectHandle new_page(Output& out, const std::string& content,
                            QPDFObjectHandle xobjects);
};

// What the page's own file says of it: its visible box, turn and unit, its
// content stream (several are joined by a stream of the program's), its
// resources and transparency group.
Form& PDF_sheets::Impl::form(std::int64_t index) {
  Form& f = forms[static_cast<std::size_t>(index)];
  if (f.made) return f;
  f.made = true;
  PDF_page& p = *page(index);
  QPDF& pdf = *p.source->pdf;
  const Geometry g = geometry_of(p);
  f.visible = g.visible;
  f.fit = paper_fit_matrix(f.visible, g.turn, g.user_unit, paper_width, paper_height);
  if (!drawable(f.fit)) return f;

  QPDFObjectHandle contents = p.page.getKey("/Contents");
  // An array of one stream is that stream.
  if (contents.isArray() && contents.getArrayNItems() == 1)
    contents = contents.getArrayItem(0);
  if (contents.isStream() && contents.isIndirect()) {
    f.content = contents;
  } else if (contents.isArray()) {
    f.content = pdf.newStream();
    f.content.replaceStreamData(std::make_shared<JoinedContents>(contents),
                                QPDFObjectHandle::newNull(),
                                QPDFObjectHandle::newNull());
  } else {
    f.content = pdf.newStream(std::string());
  }
  auto indirect = [&](QPDFObjectHandle h) {
    if (!h.isDictionary()) return QPDFObjectHandle::newNull();
    return h.isIndirect() ? h : pdf.makeIndirectObject(h);
  };
  f.resources = indirect(p.page.getKey("/Resources"));
  f.group = indirect(p.page.getKey("/Group"));
  f.placeable = true;
  return f;
}

// The page as a form XObject of the output: its content stream copied as it
// stands, undecoded, with the dictionary of a form. A content stream that
// two pages share is one form when the pages agree in box, resources and
// group, else a copy for each.
QPDFObjectHandle PDF_sheets::Impl::form_in(Output& out, std::int64_t index) {
  QPDFObjectHandle& made = out.forms[static_cast<std::size_t>(index)];
  if (made.isInitialized()) return made;
  Form& f = form(index);
  const PDF_page& p = *page(index);
  QPDFObjectHandle x = copy_in(out, p, f.content);
  auto [owner, first] = out.content_of.emplace(x.getObjGen(), index);
  if (!first) {
    Form& other = form(owner->second);
    const bool same = other.visible.llx == f.visible.llx &&
                      other.visible.lly == f.visible.lly &&
                      other.visible.urx == f.visible.urx &&
                      other.visible.ury == f.visible.ury &&
                      other.resources.getObjGen() == f.resources.getObjGen() &&
                      other.group.getObjGen() == f.group.getObjGen();
    if (same) return made = out.forms[static_cast<std::size_t>(owner->second)];
    x = x.copyStream();
  }
  QPDFObjectHandle dict = x.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/FormType", QPDFObjectHandle::newInteger(1));
  dict.replaceKey("/BBox", rectangle(f.visible));
  dict.removeKey("/Matrix");
  dict.replaceKey("/Resources", f.resources.isNull()
                                    ? QPDFObjectHandle::newDictionary()
                                    : copy_in(out, p, f.resources));
  if (f.group.isNull())
    dict.removeKey("/Group");
  else
    dict.replaceKey("/Group", copy_in(out, p, f.group));
  return made = x;
}

QPDFObjectHandle PDF_sheets::Impl::new_page(Output& out,
                                            const std::string& content,
                                            QPDFObjectHandle xobjects) {
  QPDF& pdf = *out.pdf;
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", rectangle({0, 0, paper_width, paper_height}));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  if (xobjects.isDictionary()) resources.replaceKey("/XObject", xobjects);
  page.replaceKey("/Resources", resources);
  if (!content.empty()) page.replaceKey("/Contents", pdf.newStream(content));
  return pdf.makeIndirectObject(page);
}

namespace {

// Ends the program on a library failure while a page of `source` is read.
[[noreturn]] void fail_on(const std::exception& e, const PDF_source& source) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
    fatal(kRunOutOfMemory);
  fatal_with(kCannotReadPDF, {source.name, library_reason(e)});
}

// The version a file declares, as far as it makes sense: a header such as
// "%PDF-1.99999999999" is not a version to write.
PDFVersion version_of(QPDF& pdf) {
  try {
    const std::string v = pdf.getPDFVersion();
    int major = 0, minor = 0, read = 0;
    if (std::sscanf(v.c_str(), "%2d.%2d%n", &major, &minor, &read) != 2 ||
        static_cast<std::size_t>(read) != v.size())
      return PDFVersion();
    int extension = pdf.getExtensionLevel();
    return PDFVersion(major, minor, extension >= 0 && extension < 100 ? extension : 0);
  } catch (const std::exception&) {
    return PDFVersion();
  }
}

// Ends the program on a library failure while the output is written: it
// names the input file when the library does, or when there is only one.
[[noreturn]] void fail_while_writing(const std::exception& e,
                                     const PDF_doc::Impl& doc) {
  const auto* q = dynamic_cast<const QPDFExc*>(&e);
  for (const auto& s : doc.sources)
    if ((q != nullptr && q->getFilename() == s->name) || doc.sources.size() == 1)
      fail_on(e, *s);
  fatal_with(kCannotReadPDFInputs, {library_reason(e)});
}

// The same while a page is placed or copied: the page's file is named.
[[noreturn]] void fail_while_placing(const std::exception& e, const PDF_page* p,
                                     const PDF_doc::Impl& doc) {
  if (p != nullptr) fail_on(e, *p->source);
  fail_while_writing(e, doc);
}

}  // namespace

PDF_sheets::PDF_sheets(PDF_doc& doc, const RunSettings& settings, char action)
    : impl_(new Impl{doc.impl(), SideGeometry(settings, action), {},
                     settings.measurements.width * 72,
                     settings.measurements.height * 72, {}, {}}) {
  const bool one_file = settings.d_flag != 0;
  impl_->forms.resize(impl_->doc.pages.size());
  impl_->outputs.resize(one_file ? 1 : 2);
  if (one_file && settings.book.flip_given)
    impl_->duplex = settings.book.flip == Flip::kLong ? "/DuplexFlipLongEdge"
                                                      : "/DuplexFlipShortEdge";
  for (Output& out : impl_->outputs) out.forms.resize(impl_->doc.pages.size());
  PDF_source* first =
      impl_->doc.sources.empty() ? nullptr : impl_->doc.sources.front().get();
  for (Output& out : impl_->outputs) {
    out.pdf = std::make_unique<QPDF>();
    out.pdf->setSuppressWarnings(true);
    out.pdf->emptyPDF();
    if (first == nullptr) continue;
    try {
      QPDFObjectHandle info = first->pdf->getTrailer().getKey("/Info");
      if (!info.isDictionary()) continue;
      if (!info.isIndirect()) info = first->pdf->makeIndirectObject(info);
      out.pdf->getTrailer().replaceKey("/Info", out.pdf->copyForeignObject(info));
    } catch (const std::exception& e) {
      fail_on(e, *first);
    }
  }
}

PDF_sheets::~PDF_sheets() = default;

void PDF_sheets::put_side(Stream stream, std::int64_t left,
                          std::int64_t right, const SideInfo& info) {
  Impl& d = *impl_;
  Output& out = d.output(stream);
  PDF_page* p = nullptr;
  try {
    std::string content;
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    const SidePlacement& side = d.placement;
    d.geometry.place(stream, left, right, info, d.placement);
    for (int half = 0; half < 2 && !side.suppressed; ++half) {
      const HalfPlacement& h = side.half[half];
      p = d.page(h.page);
      if (p == nullptr) continue;
      Form& f = d.form(h.page);
      if (!f.placeable) continue;
      Matrix place = concat(placement_matrix(h), f.fit);
      if (!drawable(place)) continue;
      const std::string name = half == 0 ? "/L" : "/R";
      xobjects.replaceKey(name, d.form_in(out, h.page));
      content += "q " + clip_operator(h.clip) + " " + cm_operator(place) + " " +
                 name + " Do Q\n";
    }
    if (!side.suppressed) content += mark_operators(side.marks);
    out.pdf->addPage(d.new_page(out, content, xobjects), false);
  } catch (const std::exception& e) {
    fail_while_placing(e, p, d.doc);
  }
  ++out.pages_written;
}

void PDF_sheets::put_copied_page(Stream stream, std::int64_t index) {
  Impl& d = *impl_;
  Output& out = d.output(stream);
  PDF_page* p = d.page(index);
  try {
    if (p == nullptr) {
      out.pdf->addPage(d.new_page(out, "", QPDFObjectHandle()), false);
    } else {
      make_copyable(*p);
      if (!copy_within_depth(p->page, out.walked[p->source->pdf.get()]))
        fatal_with(kPDFObjectsTooDeep, {p->source->name});
      out.pdf->addPage(p->page, false);
      if (d.geometry.copied_page_turned(stream)) turn_last_page(*out.pdf);
    }
  } catch (const std::exception& e) {
    fail_while_placing(e, p, d.doc);
  }
  ++out.pages_written;
}

std::int64_t PDF_sheets::pages_written(Stream stream) const {
  return impl_->output(stream).pages_written;
}


bool PDF_sheets::write(Stream stream, std::FILE* file) {
  Impl& d = *impl_;
  Output& out = d.output(stream);
  PDFVersion version(1, 4);
  for (auto& s : d.doc.sources) version.updateIfGreater(version_of(*s->pdf));
  try {
    if (d.duplex != nullptr) {
      // A viewer preference of PDF 1.7.
      QPDFObjectHandle prefs = QPDFObjectHandle::newDictionary();
      prefs.replaceKey("/Duplex", QPDFObjectHandle::newName(d.duplex));
      out.pdf->getRoot().replaceKey("/ViewerPreferences", prefs);
      version.updateIfGreater(PDFVersion(1, 7));
    }
    QPDFWriter w(*out.pdf, "output", file, false);
    w.setMinimumPDFVersion(version);
    w.setObjectStreamMode(qpdf_o_generate);
    // The same inputs and options give the same bytes.
    w.setDeterministicID(true);
    w.write();
  } catch (const std::bad_alloc&) {
    fatal(kRunOutOfMemory);
  } catch (const std::exception& e) {
    const auto* q = dynamic_cast<const QPDFExc*>(&e);
    if (std::ferror(file) != 0 || (q != nullptr && q->getErrorCode() == qpdf_e_system))
      return false;
    fail_while_writing(e, d.doc);
  }
  // A failed write may show only when the last bytes go out.
  if (std::fflush(file) != 0 || std::ferror(file) != 0) return false;
  for (auto& s : d.doc.sources) warn_about_repairs(*s);
  return true;
}

}  // namespace qs
