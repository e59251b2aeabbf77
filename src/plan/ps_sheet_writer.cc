/*
 * Writes planned pages as PostScript by looking up each index in the document and passing the
 * result to the put functions, on the stream of its side.
 */
#include "plan/ps_sheet_writer.h"

namespace qs {

PsSheetWriter::PsSheetWriter(const RunSettings& settings,
                             const SPS_doc& document, SPS_out& front,
                             SPS_out& back, const char* no_showpage_code)
    : document_(document),
      front_(front),
      back_(back),
      left_upside_down_(settings.left_page_upside_down),
      right_upside_down_(settings.right_page_upside_down),
      lines_(side_lines(no_showpage_code, settings.measurements)) {}

void PsSheetWriter::put_side(Stream stream, std::int64_t left,
                             std::int64_t right) {
  put_2up(out(stream), lines_, page_text_of(document_, left), left_upside_down_,
          page_text_of(document_, right), right_upside_down_);
}

// The sign is tested before the cast, which would turn -1 into a huge subscript. An index outside
// the document still puts a blank page.
void PsSheetWriter::put_copied_page(Stream stream, std::int64_t index) {
  if (index >= 0 && index < document_.page_count)
    put_page(out(stream), document_.pages[static_cast<std::size_t>(index)]);
  else
    put_blank_page(out(stream));
}

}  // namespace qs
