// The PostScript sheet writer: each side two-up through put_2up as the
// run's side geometry places it, each copied page whole through put_page,
// into the stream of its side.
#ifndef QS_PS_PS_SHEET_WRITER_H
#define QS_PS_PS_SHEET_WRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "impose/placement.h"
#include "plan/sheet_writer.h"
#include "ps/put2up.h"
#include "sps/document.h"
#include "sps/output.h"

namespace qs {

// Made once per run. `front` and `back` may be the same stream. The
// document and the streams outlive the writer.
class PsSheetWriter : public SheetWriter {
 public:
  PsSheetWriter(const RunSettings& settings, char action,
                const SPS_doc& document, SPS_out& front, SPS_out& back,
                const char* no_showpage_code);

  void put_side(Stream stream, std::int64_t left, std::int64_t right,
                const SideInfo& info) override;
  void put_copied_page(Stream stream, std::int64_t index) override;

 private:
  SPS_out& out(Stream stream) { return stream == Stream::kFront ? front_ : back_; }
  const SideLines& lines_for(const SidePlacement& p);

  const SPS_doc& document_;
  SPS_out& front_;
  SPS_out& back_;
  const char* code_;
  const SideGeometry geometry_;
  const std::string turn_;
  SidePlacement placement_;
  // The lines of the last placements seen: most runs have one for every
  // side, a few options a handful.
  std::vector<std::pair<SidePlacement, SideLines>> lines_;
  std::size_t next_ = 0;  // the entry replaced next once the cache is full
};

}  // namespace qs

#endif
