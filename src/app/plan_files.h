// The plan of a book in place of its files (--plan): the sides go to a
// recorder instead of a format's writer, nothing of the book is written,
// and the plan is printed on standard output, and drawn as SVG into the
// file that --plan=FILE.svg names, which appears whole or not at all.
#ifndef QS_APP_PLAN_FILES_H
#define QS_APP_PLAN_FILES_H

#include <cstdint>
#include <string>

#include "app/book_run.h"
#include "base/atomic_output.h"
#include "preview/book_plan.h"

namespace qs {

class PlanFiles : public BookFiles {
 public:
  // `extension` is that of the format whose files the plan names; the
  // document outlives the plan.
  PlanFiles(const RunSettings& s, const Action& action, const SPS_doc& pages,
            const char* extension);

  const char* extension() const override { return extension_; }
  // Takes the names the book would have; creates the picture's temporary.
  void open(const std::string& front, const std::string& back) override;
  SheetWriter& sheets() override { return recorder_; }
  // Writes the picture into its temporary.
  void close() override;
  void publish() override;
  // A plan of no sheet still says so.
  bool writes_empty_books() const override { return true; }

  // The plan on standard output, with the counts of the report; ends the
  // run when it cannot be written.
  void print(bool list_requested, std::int64_t sheets, std::int64_t signatures);

 private:
  const RunSettings& settings_;
  const Action& action_;
  const SPS_doc& pages_;
  const char* extension_;
  PlanRecorder recorder_;
  std::string front_, back_;
  PendingOutput svg_;
};

}  // namespace qs

#endif
