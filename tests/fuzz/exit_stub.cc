// Stands in for src/base/fatal.cc in the fuzz build.
#include "exit_stub.h"

#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "base/fatal.h"
#include "sps/scan.h"

namespace {

// QS_FUZZ_SCAN_PATH=portable, sse2 or avx2 runs the targets on that
// scanning path; without it they run on the best this processor has.
const bool g_scan_path_chosen = [] {
  const char* path = std::getenv("QS_FUZZ_SCAN_PATH");
  if (path == nullptr) return false;
  const std::string_view p(path);
  qs::ScanPath chosen = p == "portable" ? qs::ScanPath::kPortable
                        : p == "sse2"   ? qs::ScanPath::kSSE2
                                        : qs::ScanPath::kAVX2;
  if (!qs::select_scan_path(chosen)) {
    std::fprintf(stderr, "QS_FUZZ_SCAN_PATH: no path `%s' here\n", path);
    std::abort();
  }
  return true;
}();

}  // namespace

namespace qs {

void exit_failure() {
  std::fflush(stdout);
  throw qs_fuzz::ProgramExit{};
}

void exit_success() {
  std::fflush(stdout);
  throw qs_fuzz::ProgramExit{std::string(), 0};
}

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  throw qs_fuzz::ProgramExit{std::string(message)};
}

}  // namespace qs

namespace qs_fuzz {

CapturedStderr::CapturedStderr() : saved_(stderr) {
  memory_ = open_memstream(&buffer_, &size_);
  if (memory_ == nullptr) fail("open_memstream", "");
  stderr = memory_;
}

CapturedStderr::~CapturedStderr() {
  stderr = saved_;
  std::fclose(memory_);
  std::free(buffer_);
}

std::string CapturedStderr::text() {
  std::fflush(memory_);
  return std::string(buffer_, size_);
}

void fail(const char* what, const std::string& detail) {
  // Straight to descriptor 2: stderr may be captured at this point.
  dprintf(2, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace qs_fuzz
