// Steps 5 to 7 of a run, the same for every output format: the output
// names refused when they are inputs, the outputs opened, the sheets
// planned through the format's sheet writer, the outputs closed and
// published, the warning and the report.
#ifndef QS_APP_BOOK_RUN_H
#define QS_APP_BOOK_RUN_H

#include <string>

#include "base/settings.h"
#include "plan/actions.h"
#include "plan/sheet_writer.h"
#include "sps/document.h"

namespace qs {

// The output files of one format and the writer of their sheets.
class BookFiles {
 public:
  virtual ~BookFiles() = default;
  // ".ps" or ".pdf".
  virtual const char* extension() const = 0;
  // Creates the temporary of `front`, then that of `back` unless it is
  // empty (one file), and whatever each needs at its head; ends the run
  // when a name cannot be taken.
  virtual void open(const std::string& front, const std::string& back) = 0;
  // The sheet writer into the opened files.
  virtual SheetWriter& sheets() = 0;
  // Ends and closes every file; ends the run on a write error, with no
  // output published.
  virtual void close() = 0;
  // Gives the closed files their final names, the front file last.
  virtual void publish() = 0;
  // Whether a book of no sheet is still a file (PostScript), or is no
  // document at all and is not written (PDF).
  virtual bool writes_empty_books() const = 0;
};

// The book of `pages` (the merged document, or the page table of the PDF
// inputs) through `files`; returns the exit status.
int run_book(const RunSettings& s, const Action& action, const SPS_doc& pages,
             BookFiles& files, const RunState& state);

}  // namespace qs

#endif
