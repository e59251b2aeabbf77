// The PDF sheet writer: one PDF page per sheet side, of the paper's portrait
// size, in one output document or two (front and back).
//
// A two-up side shows each of its pages as a form XObject drawn with one
// matrix: the page's visible box fitted to the paper's size, then the
// operations of the side's placement (impose/placement.h), which the
// PostScript side prints; each half is clipped to its half of the sheet. A copied page is the
// input page itself, annotations included. Fonts, images and other objects
// that pages share are written once per output.
#ifndef QS_PDF_PDF_SHEETS_H
#define QS_PDF_PDF_SHEETS_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/settings.h"
#include "pdf/pdf_doc.h"
#include "plan/sheet_writer.h"

namespace qs {

class PDF_sheets : public SheetWriter {
 public:
  // The sides of `action` placed as `settings` say; one output document
  // with one output file (d_flag), else one for each stream.
  PDF_sheets(PDF_doc& doc, const RunSettings& settings, char action);
  ~PDF_sheets() override;
  PDF_sheets(const PDF_sheets&) = delete;
  PDF_sheets& operator=(const PDF_sheets&) = delete;

  // One two-up side; a physical page index outside the document is a blank
  // half.
  using SheetWriter::put_side;
  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override;
  // One page copied unchanged; outside the document a blank page of the
  // paper's size.
  void put_copied_page(Stream stream, std::int64_t index) override;

  std::int64_t pages_written(Stream stream) const;

  // Writes the stream's document (with one output document, the front
  // stream's) into the open file, and flushes it; false when that fails.
  // The caller owns the file and closes it. Ends the program when an input
  // turns out unreadable on the way; afterwards prints the warning of an
  // input whose damage showed only now.
  bool write(Stream stream, std::FILE* file);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qs

#endif
