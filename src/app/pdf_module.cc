// Loading the PDF module (see pdf_run.h). A built or installed program
// finds it as a file beside itself: module/ in the build tree, or
// ../lib/quirestitch/ of an installed tree, both found from the program's
// own path, never from the current folder or the environment. A program
// copied elsewhere loads the bytes built into it: they are written to an
// anonymous file in memory, which the dynamic loader opens through /proc
// (a file-size limit below the module's size stops that way).
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/pdf_run.h"
#include "base/fatal.h"

// Present when the module's code is linked into this binary.
extern "C" int qs_run_PDF(const qs::RunSettings& s, const qs::Action& action,
                          const std::vector<std::string>& names,
                          const qs::InputRef& first, qs::RunState& state)
    __attribute__((weak));
// The module's bytes (pdf_module_image.cc), in the deliverables.
extern "C" const char qs_pdf_module_begin[] __attribute__((weak));
extern "C" const char qs_pdf_module_end[] __attribute__((weak));

namespace qs {

namespace {

[[noreturn]] void cannot_load(const std::string& reason) {
  fatal_with(kCannotLoadPDFModule, {reason});
}

constexpr char kModuleName[] = "quirestitch-pdf.so";
#ifndef QS_PDF_MODULE_DIR
#define QS_PDF_MODULE_DIR "../lib/quirestitch"
#endif

// The folder of the running program, with its final '/' (a link name leads
// to the deliverable itself); empty when the system cannot say.
std::string program_folder() {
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

// Opens the module and finds its entry; null with `reason` set if not.
RunPDFEntry open_module(const std::string& path, std::string& reason) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module != nullptr ? dlsym(module, "qs_run_PDF") : nullptr;
  if (entry != nullptr) return reinterpret_cast<RunPDFEntry>(entry);
  const char* why = dlerror();
  reason = why != nullptr ? why : "no entry";
  // The system's reason may begin with the path.
  if (reason.compare(0, path.size() + 2, path + ": ") == 0)
    reason.erase(0, path.size() + 2);
  return nullptr;
}

RunPDFEntry load_module() {
  const std::string folder = program_folder();
  if (!folder.empty()) {
    for (const std::string& path :
         {folder + "module/" + kModuleName,
          folder + QS_PDF_MODULE_DIR "/" + kModuleName}) {
      if (access(path.c_str(), F_OK) != 0) continue;
      std::string reason;
      RunPDFEntry entry = open_module(path, reason);
      if (entry == nullptr) cannot_load(reason);
      return entry;
    }
  }
  const char* begin = qs_pdf_module_begin;
  const char* end = qs_pdf_module_end;
  if (begin == nullptr || end == nullptr || end <= begin)
    cannot_load("this program was built without it");
  int fd = memfd_create("quirestitch-pdf.so", MFD_CLOEXEC);
  if (fd < 0) cannot_load(std::strerror(errno));
  for (const char* p = begin; p < end;) {
    ssize_t n = write(fd, p, static_cast<std::size_t>(end - p));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) cannot_load(std::strerror(n < 0 ? errno : ENOSPC));
    p += n;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string reason;
  RunPDFEntry entry = open_module(path, reason);
  // The loader keeps its own mapping of the file.
  close(fd);
  if (entry == nullptr) cannot_load(reason);
  return entry;
}

}  // namespace

int run_PDF(const RunSettings& s, const Action& action,
            const std::vector<std::string>& names, const InputRef& first,
            RunState& state) {
  RunPDFEntry entry = qs_run_PDF != nullptr ? &qs_run_PDF : load_module();
  return entry(s, action, names, first, state);
}

}  // namespace qs
