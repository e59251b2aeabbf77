// Helpers shared by the unit tests.
#ifndef QS_TESTS_UNIT_TEST_UTIL_H
#define QS_TESTS_UNIT_TEST_UTIL_H

#include <memory>
#include <string>

#include "base/settings.h"
#include "sps/byte_sink.h"
#include "sps/output.h"

namespace qs::testing_util {

// The four builds.
constexpr BuildProfile kA4Duo{true, false};
constexpr BuildProfile kA4Solo{true, true};
constexpr BuildProfile kLetterDuo{false, false};
constexpr BuildProfile kLetterSolo{false, true};

// A regular expression that matches exactly `text` as the whole of stderr.
inline std::string exactly(const std::string& text) {
  std::string re = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

// The bytes that `write(out)` puts into a fresh stream over a memory sink,
// once the stream is closed.
template <typename Write>
std::string written_by(Write write) {
  std::string bytes;
  SPS_out out;
  out.open(std::make_unique<MemorySink>(bytes));
  write(out);
  out.close();
  return bytes;
}

}  // namespace qs::testing_util

#endif
