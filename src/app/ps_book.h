// The output files of a PostScript book: one or two streams, each with the
// document's head, the sides of the PostScript sheet writer, and a trailer.
#ifndef QS_APP_PS_BOOK_H
#define QS_APP_PS_BOOK_H

#include <memory>
#include <string>

#include "app/book_run.h"
#include "app/outfiles.h"
#include "ps/ps_sheet_writer.h"

namespace qs {

class PsBookFiles : public BookFiles {
 public:
  // The document and its eject code outlive the files.
  PsBookFiles(const RunSettings& s, const Action& action,
              const SPS_doc& document, const char* no_showpage_code);

  const char* extension() const override { return ".ps"; }
  void open(const std::string& front, const std::string& back) override;
  SheetWriter& sheets() override { return *writer_; }
  void close() override;
  void publish() override;
  bool writes_empty_books() const override { return true; }

 private:
  const RunSettings& settings_;
  const Action& action_;
  const SPS_doc& document_;
  const char* code_;
  bool one_file_ = false;
  named_ps_out front_;
  named_ps_out back_;
  std::unique_ptr<PsSheetWriter> writer_;
};

}  // namespace qs

#endif
