/*
 * Draws the test sheet's pages with qpdf and appends them to a document as one more source.
 * add_test_sheet creates the source, add_pages fills its QPDF with page objects, and content_of
 * writes the operators that paint each page. The document is touched only after all pages are
 * built.
 */
#include "pdf/test_sheet_pdf.h"

#include <memory>
#include <string>

#include "base/fatal.h"
#include "pdf/pdf_doc_impl.h"
#include "pdf/placement.h"

namespace qs {

namespace {

// The first point of a shape opens its path with m, the others extend it with l: a triangle gives
// one m, two l, then h f to close and fill.
std::string content_of(const TestPage& p) {
  std::string t = "0 g\n";
  for (const TestShape& s : p.shapes) {
    for (std::size_t i = 0; i < s.points.size(); ++i)
      t += pdf_number(s.points[i][0]) + " " + pdf_number(s.points[i][1]) +
           (i == 0 ? " m " : " l ");
    t += "h f\n";
  }
  // BT resets the text position, so each Td counts from the page's origin. F1 must match the key
  // in add_pages.
  for (const TestText& x : p.texts)
    t += "BT /F1 " + pdf_number(x.size) + " Tf " + pdf_number(x.x) + " " +
         pdf_number(x.y) + " Td " + string_literal(x.text) + " Tj ET\n";
  return t;
}

void add_pages(QPDF& pdf, const std::vector<TestPage>& pages, double width,
               double height) {
  pdf.emptyPDF();
  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
  font = pdf.makeIndirectObject(font);
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", font);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  // Indirect, so that the pages refer to one shared object instead of each carrying a copy.
  resources = pdf.makeIndirectObject(resources);
  for (const TestPage& p : pages) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                     0, 0, width, height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content_of(p)));
    pdf.addPage(pdf.makeIndirectObject(page), false);
  }
}

}  // namespace

void add_test_sheet(PDF_doc& doc, const std::vector<TestPage>& pages, double width,
                    double height) {
  auto source = std::make_unique<PDF_source>();
  source->name = "test sheet";
  source->pdf = std::make_unique<QPDF>();
  std::vector<QPDFObjectHandle> made;
  try {
    add_pages(*source->pdf, pages, width, height);
    made = source->pdf->getAllPages();
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, its base, which would otherwise report it as an unreadable
    // PDF.
    fatal(kRunOutOfMemory);
  } catch (const std::exception& e) {
    fatal_with(kCannotReadPDF, {source->name, library_reason(e)});
  }
  std::int32_t number = 0;
  PDF_doc::Impl& d = doc.impl();
  // Pages point at the source, numbered from 1 within it. Moving the unique_ptr afterwards leaves
  // the object at its address; moving it first would make source.get() null here.
  for (QPDFObjectHandle& p : made) d.pages.push_back(PDF_page{source.get(), ++number, p});
  d.sources.push_back(std::move(source));
}

}  // namespace qs
