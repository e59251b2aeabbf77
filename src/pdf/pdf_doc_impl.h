// The inside of PDF_doc, shared by the reader and the sheet writer only.
#ifndef QS_PDF_PDF_DOC_IMPL_H
#define QS_PDF_PDF_DOC_IMPL_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/pdf_doc.h"

namespace qs {

struct PDF_source {
  std::string name;  // as given on the command line
  InputRef bytes;    // the library reads from these
  std::unique_ptr<QPDF> pdf;
  bool warned = false;  // its one warning line has been printed
};

struct PDF_page {
  PDF_source* source;
  std::int32_t number;  // position in its own file, from 1
  QPDFObjectHandle page;
  // The entry of the page tree was not a page: it is placed and copied as
  // a blank page.
  bool blank = false;
};

struct PDF_doc::Impl {
  std::vector<std::unique_ptr<PDF_source>> sources;
  std::vector<PDF_page> pages;
};

// The one warning line of a source, built from the library's warnings since
// the last call; nothing when there are none or the line was printed.
void warn_about_repairs(PDF_source& source);

// The library's reason for a failure, without the file name it prefixes.
std::string library_reason(const std::exception& e);

// How deep the library may recurse when it copies an object graph.
constexpr std::size_t kMaxObjectDepth = 1000;

// Walks the objects that copyForeignObject(top) copies, in the library's
// order and by its rules (no /Parent, no other page, no /Pages node), with
// a stack of its own; false when the walk goes deeper than kMaxObjectDepth.
// `walked` holds the indirect objects of the same file walked before for
// the same output, which the library copies once: they are not walked
// again, and those of this walk are added.
bool copy_within_depth(QPDFObjectHandle top, std::set<QPDFObjGen>& walked);

}  // namespace qs

#endif
