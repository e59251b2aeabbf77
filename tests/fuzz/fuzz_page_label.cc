// The label of a "%%Page" line: read from its 8th byte on, never past its
// end, and always the number that a plain reading of the label gives.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "exit_stub.h"
#include "sps/document.h"

namespace {

// The label read digit by digit, clamped to 32 bits.
std::int32_t plain_label(std::string_view line) {
  std::size_t i = 7;
  while (i < line.size() &&
         (line[i] == ' ' || line[i] == '"' ||
          (line[i] >= '\t' && line[i] <= '\r')))
    ++i;
  int sign = 1;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    if (line[i] == '-') sign = -1;
    ++i;
  }
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return 1;
  long double value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    if (value < 1e12L) value = value * 10 + (line[i] - '0');
  value *= sign;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fuzzer's buffer is exactly as long as the input: a read past the
  // line's end is a reported overflow.
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::int32_t got = qs::page_label_number(line);
  std::int32_t want = plain_label(line);
  if (got != want)
    qs_fuzz::fail("page label", std::string(line) + " gave " +
                                    std::to_string(got) + ", not " +
                                    std::to_string(want));
  return 0;
}
