// The program with a chosen scanning path, for comparing the paths:
//
//   qs_scan_path_run PATH BUILD PROGRAM-NAME ARGUMENTS...
//
// PATH is portable, sse2 or avx2; BUILD is a4-duo, a4-solo, letter-duo or
// letter-solo. The program then runs as that build started under
// PROGRAM-NAME with the arguments.
#include <cstdio>
#include <cstring>

#include "app/quirestitch.h"
#include "sps/scan.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: qs_scan_path_run PATH BUILD PROGRAM-NAME ARGUMENTS...\n",
               stderr);
    return 2;
  }
  qs::ScanPath path;
  if (std::strcmp(argv[1], "portable") == 0) path = qs::ScanPath::kPortable;
  else if (std::strcmp(argv[1], "sse2") == 0) path = qs::ScanPath::kSSE2;
  else if (std::strcmp(argv[1], "avx2") == 0) path = qs::ScanPath::kAVX2;
  else {
    std::fprintf(stderr, "qs_scan_path_run: no path `%s'\n", argv[1]);
    return 2;
  }
  if (!qs::select_scan_path(path)) {
    std::fprintf(stderr, "qs_scan_path_run: `%s' is not available here\n", argv[1]);
    return 2;
  }
  const char* build = argv[2];
  qs::BuildProfile profile{std::strncmp(build, "a4", 2) == 0,
                           std::strstr(build, "solo") != nullptr};
  return qs::run(argc - 3, argv + 3, profile);
}
