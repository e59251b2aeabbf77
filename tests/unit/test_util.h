// Helpers shared by the unit tests.
#ifndef QS_TESTS_UNIT_TEST_UTIL_H
#define QS_TESTS_UNIT_TEST_UTIL_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// The one temporary folder helper of the unit tests, for what must be a
// real file (mapped inputs, argument files, modes); output goes to memory.
// Removed with everything in it at the end of its scope.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/qs-unit-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file of the folder; returns its path.
  std::string file(const std::string& name, const std::string& contents) {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << contents;
    return p;
  }

 private:
  std::string path_;
};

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
