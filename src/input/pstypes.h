// PostScript producers: recognition by the "%%Creator:" line of the prolog,
// the code that neutralises each producer's page eject, and the one repair.
#ifndef QS_INPUT_PSTYPES_H
#define QS_INPUT_PSTYPES_H

#include <string>
#include <string_view>

#include "sps/document.h"
#include "sps/text.h"

namespace qs {

struct PS_type {
  const char* name;
  const char* creator_pattern;  // extended expression; null in the end row
  void (*patch)(SPS_doc& doc);  // null when the producer needs no repair
  const char* no_showpage_code;
};

// The producer of a prolog: a row of the table, or the fallback; never null.
const PS_type* PS_type_of(std::string_view prolog);
const PS_type* unknown_PS_type();
// The table in its order, up to its end row (whose pattern is null).
const PS_type* PS_types_begin();
const PS_type* PS_types_end();

// 1 and the offset of the leftmost match when pattern s2 occurs in s1;
// 0 otherwise. Ends the program on a faulty pattern or a failed search.
int s1_matches_s2(const std::string& s1, const char* s2, long* position);

void patch_Windows311_PSCRIPT(SPS_doc& doc);
// Replaces the first occurrence of `commands` by `replacement` (no longer
// than the commands) in place.
void patch_txt(Text& text, std::string_view commands,
               std::string_view replacement, int all);

}  // namespace qs

#endif
