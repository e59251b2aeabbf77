// The PostScript sheet writer: each side two-up through put_2up, each copied
// page whole through put_page, into the stream of its side.
#ifndef QS_PLAN_PS_SHEET_WRITER_H
#define QS_PLAN_PS_SHEET_WRITER_H

#include <cstdint>

#include "base/settings.h"
#include "impose/put2up.h"
#include "plan/sheet_writer.h"
#include "sps/document.h"
#include "sps/output.h"

namespace qs {

// Made once per run: it holds the side lines of the run's measurements and
// eject code. `front` and `back` may be the same stream. The document and
// the streams outlive the writer.
class PsSheetWriter : public SheetWriter {
 public:
  PsSheetWriter(const RunSettings& settings, const SPS_doc& document,
                SPS_out& front, SPS_out& back, const char* no_showpage_code);

  void put_side(Stream stream, std::int64_t left, std::int64_t right) override;
  void put_copied_page(Stream stream, std::int64_t index) override;

 private:
  SPS_out& out(Stream stream) { return stream == Stream::kFront ? front_ : back_; }

  const SPS_doc& document_;
  SPS_out& front_;
  SPS_out& back_;
  const int left_upside_down_;
  const int right_upside_down_;
  const SideLines lines_;
};

}  // namespace qs

#endif
