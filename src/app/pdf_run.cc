// The PDF module: the PDF way of a run (see pdf_run.h). Everything else it
// uses is the executable's own, so that a run has one set of settings, one
// registry of temporaries and one way to end.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/book_run.h"
#include "app/outfiles.h"
#include "app/pdf_run.h"
#include "app/test_sheet.h"
#include "base/fatal.h"
#include "pdf/pdf_doc.h"
#include "pdf/pdf_sheets.h"
#include "pdf/test_sheet_pdf.h"
#include "plan/actions.h"

namespace qs {

namespace {

// The output files of a PDF book: each document is built while the sheets
// are planned and written whole into its temporary when it is closed.
class PdfBookFiles : public BookFiles {
 public:
  PdfBookFiles(const RunSettings& s, const Action& action, PDF_doc& pdf)
      : settings_(s), action_(action), pdf_(pdf) {}
  ~PdfBookFiles() override {
    for (named_pdf_out* np : {&front_, &back_})
      if (np->file != nullptr) std::fclose(np->file);
  }

  const char* extension() const override { return ".pdf"; }
  void open(const std::string& front, const std::string& back) override {
    one_file_ = back.empty();
    open_named_pdf_out(front, front_);
    if (!one_file_) open_named_pdf_out(back, back_);
    writer_ = std::make_unique<PDF_sheets>(pdf_, settings_, action_.letter);
  }
  SheetWriter& sheets() override { return *writer_; }
  void close() override {
    close_one(front_, Stream::kFront);
    if (!one_file_) close_one(back_, Stream::kBack);
  }
  void publish() override {
    if (one_file_)
      publish_named_pdf_outs({&front_});
    else
      publish_named_pdf_outs({&front_, &back_});
  }
  // A PDF document has at least one page.
  bool writes_empty_books() const override { return false; }

 private:
  // Writes the stream's document into the temporary and closes it; on a
  // write error ends the program, and no output of the run is published.
  void close_one(named_pdf_out& np, Stream stream) {
    const bool written = writer_->write(stream, np.file);
    const bool closed = std::fclose(np.file) == 0;
    np.file = nullptr;
    // The temporaries go at the exit, as for PostScript.
    if (!written || !closed) fatal_with(kWriteErrorRemoved, {np.path});
  }

  const RunSettings& settings_;
  const Action& action_;
  PDF_doc& pdf_;
  bool one_file_ = false;
  named_pdf_out front_;
  named_pdf_out back_;
  std::unique_ptr<PDF_sheets> writer_;
};

int run_PDF_here(const RunSettings& s, const Action& action,
                 const std::vector<std::string>& names, const InputRef& first,
                 RunState& state) {
  PDF_doc pdf;
  if (s.book.test_sheet == TestSheet::kPDF)
    add_test_sheet(pdf, test_sheet_pages_for(s, ".pdf"), s.measurements.width * 72,
                   s.measurements.height * 72);
  else
    read_PDF_files(names, first, pdf, state);
  const SPS_doc pages = page_table(pdf);
  PdfBookFiles files(s, action, pdf);
  return run_book(s, action, pages, files, state);
}

}  // namespace

}  // namespace qs

extern "C" int qs_run_PDF(const qs::RunSettings& s, const qs::Action& action,
                          const std::vector<std::string>& names,
                          const qs::InputRef& first, qs::RunState& state) {
  // No exception leaves the module: each ends the run here, as in run().
  try {
    return qs::run_PDF_here(s, action, names, first, state);
  } catch (const std::bad_alloc&) {
    qs::fatal(qs::kRunOutOfMemory);
  } catch (const std::exception& e) {
    qs::fatal_with(qs::kRunFailed, {e.what()});
  }
}
