// Finding and loading the PDF module (see pdf_run.h).
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/pdf_run.h"
#include "base/fatal.h"

// Present when the module's code is linked into this binary.
extern "C" int qs_run_PDF(const qs::RunSettings& s, const qs::Action& action,
                          const std::vector<std::string>& names,
                          const qs::InputRef& first, qs::RunState& state)
    __attribute__((weak));

namespace qs {

namespace {

constexpr char kModuleName[] = "quirestitch-pdf.so";
#ifndef QS_PDF_MODULE_DIR
#define QS_PDF_MODULE_DIR "../lib/quirestitch"
#endif

// The folder of the running executable, with its final '/' (a link name in
// bin/ leads to the deliverable itself); empty when the system cannot say.
std::string executable_folder() {
  std::string path(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only the two places beside the executable are tried, never the current
// folder or a path from the environment: the module runs as the program.
RunPDFEntry load_module() {
  const std::string folder = executable_folder();
  const std::string candidates[] = {
      folder + kModuleName,
      folder + QS_PDF_MODULE_DIR "/" + kModuleName,
  };
  std::string tried = candidates[1];
  std::string reason = "the program's own path is unknown";
  if (!folder.empty()) {
    // The first that exists is the one (else the last); a failure there is
    // the reason.
    const std::string& path =
        access(candidates[0].c_str(), F_OK) == 0 ? candidates[0] : candidates[1];
    tried = path;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module != nullptr ? dlsym(module, "qs_run_PDF") : nullptr;
    if (entry != nullptr) return reinterpret_cast<RunPDFEntry>(entry);
    const char* why = dlerror();
    reason = why != nullptr ? why : "no entry";
    // The system's reason may begin with the path again.
    if (reason.compare(0, path.size() + 2, path + ": ") == 0)
      reason.erase(0, path.size() + 2);
  }
  fatal_with(kCannotLoadPDFModule, {tried, reason});
}

}  // namespace

int run_PDF(const RunSettings& s, const Action& action,
            const std::vector<std::string>& names, const InputRef& first,
            RunState& state) {
  RunPDFEntry entry = qs_run_PDF != nullptr ? &qs_run_PDF : load_module();
  return entry(s, action, names, first, state);
}

}  // namespace qs
