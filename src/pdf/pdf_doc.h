// PDF inputs: opened with libqpdf (repaired when damaged, decrypted when the
// empty password opens them), and their pages merged in the order of the
// inputs.
//
// The logical page number of a PDF page is its position in its own file,
// 1 to n, whatever page labels the file carries.
#ifndef QS_PDF_PDF_DOC_H
#define QS_PDF_PDF_DOC_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "sps/document.h"
#include "sps/input_buffer.h"

namespace qs {

class PDF_doc {
 public:
  PDF_doc();
  ~PDF_doc();
  PDF_doc(const PDF_doc&) = delete;
  PDF_doc& operator=(const PDF_doc&) = delete;

  // Opens one more input and appends its pages; prints its report line on
  // standard output, then at most one warning: that the library repaired it,
  // or that it has no pages. Ends the program when it cannot be read. The
  // bytes must stay as they are while the document lives.
  void read(const std::string& name, const InputRef& bytes);

  std::int64_t page_count() const;
  // 1 to n within the page's own file; NO_PAGE outside the document.
  std::int32_t logical_page_number(std::int64_t index) const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Reads every input into `doc`, in order: `first` holds the first input's
// bytes, already opened; the others are opened in turn ("-" is standard
// input). Ends the program on an input that is not a PDF document, one
// that cannot be read, and when no input has a page.
void read_PDF_files(const std::vector<std::string>& names, const InputRef& first,
                    PDF_doc& doc, RunState& state);

// The pages as the planners see them: a document of as many empty pages,
// each with the logical page number of its PDF page.
SPS_doc page_table(const PDF_doc& doc);

}  // namespace qs

#endif
