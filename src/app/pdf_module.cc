// Loading the PDF module (see pdf_run.h). A built or installed program
// finds it as a file beside itself: module/ in the build tree, or
// ../lib/quirestitch/ of an installed tree, both found from the program's
// own path, never from the current folder or the environment. A program
// copied elsewhere on its own reads PostScript only.
//
// The file is trusted only as the file of this build, and only where no one
// but root and the program's owner can change it:
//  - every folder from / down to it, and the file, belong to root or to the
//    owner of the program's file; no folder may be written by others unless
//    it is sticky (then an entry below it can be removed or renamed only by
//    its owner or the folder's, who are both trusted here); the file may not
//    be written by its group or others;
//  - no link is followed, among the folders (a link there counts as no
//    folder, and the module is not there) or at the file; it is opened
//    without waiting, and must be a regular file;
//  - its bytes, read through that descriptor, have the SHA-256 digest that
//    the build computed of the module (qs_pdf_module_sha256).
// The loader then opens the same descriptor through /proc/self/fd/, so it
// maps the very inode that was read, whatever happens to the names. That
// inode's bytes can change only by a write to it, which the rules above
// leave to root and the program's owner, who could replace the program
// itself: no copy to a private place is needed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/pdf_run.h"
#include "base/fatal.h"
#include "base/fd.h"
#include "base/sha256.h"

// Present when the module's code is linked into this binary.
extern "C" int qs_run_PDF(const qs::RunSettings& s, const qs::Action& action,
                          const std::vector<std::string>& names,
                          const qs::InputRef& first, qs::RunState& state)
    __attribute__((weak));
// The digest of the module's file, built into the deliverables (64 hex
// digits, generated from the module by the build).
extern "C" const char qs_pdf_module_sha256[] __attribute__((weak));

namespace qs {

namespace {

[[noreturn]] void cannot_load(const std::string& reason) {
  fatal_with(kCannotLoadPDFModule, {reason});
}

constexpr char kModuleName[] = "quirestitch-pdf.so";
#ifndef QS_PDF_MODULE_DIR
#define QS_PDF_MODULE_DIR "../lib/quirestitch"
#endif

// The running program's path; empty when the system cannot say.
std::string program_path() {
  std::string path(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The names of the folders of `path` (absolute) and then `relative`, with
// "." and ".." taken as text: the kernel's path of the program has no links.
std::vector<std::string> folders_of(const std::string& path,
                                    const std::string& relative) {
  std::vector<std::string> names;
  const std::string whole = path.substr(0, path.rfind('/') + 1) + relative;
  std::size_t at = 0;
  while (at < whole.size()) {
    std::size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string name = whole.substr(at, end - at);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  return names;
}

bool writable_by_others(mode_t mode) { return (mode & (S_IWGRP | S_IWOTH)) != 0; }

// The module's file in the folders `folders`, opened and checked (see the
// top of this file); invalid when it is not there. Ends the run on a file
// or folder that is not to be trusted.
FileDescriptor open_module_file(const std::vector<std::string>& folders,
                                uid_t owner) {
  FileDescriptor dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string shown = "/";
  for (std::size_t i = 0;; ++i) {
    struct stat st;
    if (!dir.valid() || fstat(dir.get(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return FileDescriptor(-1);
      cannot_load(shown + ": " + std::strerror(errno));
    }
    if ((st.st_uid != 0 && st.st_uid != owner) ||
        (writable_by_others(st.st_mode) && (st.st_mode & S_ISVTX) == 0))
      cannot_load(message_of(kModuleFolderWritable, {shown}));
    if (i == folders.size()) break;
    dir = FileDescriptor(openat(dir.get(), folders[i].c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    shown += (i == 0 ? "" : "/") + folders[i];
  }
  struct stat st;
  if (fstatat(dir.get(), kModuleName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return FileDescriptor(-1);
    cannot_load(std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) cannot_load(kModuleNotRegular);
  FileDescriptor file(openat(dir.get(), kModuleName,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened;
  if (!file.valid() || fstat(file.get(), &opened) != 0)
    cannot_load(errno == ELOOP ? kModuleNotRegular : std::strerror(errno));
  if (!S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
      opened.st_dev != st.st_dev)
    cannot_load(kModuleNotRegular);
  if (opened.st_uid != 0 && opened.st_uid != owner) cannot_load(kModuleForeign);
  if (writable_by_others(opened.st_mode)) cannot_load(kModuleWritable);
  return file;
}

// The digest of the file's bytes, read through its descriptor.
std::string digest_of(int fd) {
  Sha256 digest;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannot_load(std::strerror(errno));
    if (n == 0) return digest.hex_digest();
    digest.add(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// The entry of the checked module; ends the run when it cannot be loaded.
RunPDFEntry load_checked(const FileDescriptor& file) {
  if (digest_of(file.get()) != qs_pdf_module_sha256)
    cannot_load(kModuleOtherBuild);
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module != nullptr ? dlsym(module, "qs_run_PDF") : nullptr;
  if (entry != nullptr) return reinterpret_cast<RunPDFEntry>(entry);
  const char* why = dlerror();
  std::string reason = why != nullptr ? why : "no entry";
  // The system's reason may begin with the path.
  if (reason.compare(0, path.size() + 2, path + ": ") == 0)
    reason.erase(0, path.size() + 2);
  cannot_load(reason);
}

RunPDFEntry load_module() {
  if (qs_pdf_module_sha256 == nullptr) cannot_load(kModuleNotBuiltIn);
  const std::string program = program_path();
  struct stat st;
  // The program's owner: the one user besides root it trusts already.
  if (program.empty() || program[0] != '/' || stat("/proc/self/exe", &st) != 0)
    cannot_load(kModuleMissing);
  for (const char* folder : {"module", QS_PDF_MODULE_DIR}) {
    FileDescriptor file = open_module_file(folders_of(program, folder), st.st_uid);
    // The loader keeps its own mapping; the descriptor closes here.
    if (file.valid()) return load_checked(file);
  }
  cannot_load(kModuleMissing);
}

}  // namespace

int run_PDF(const RunSettings& s, const Action& action,
            const std::vector<std::string>& names, const InputRef& first,
            RunState& state) {
  RunPDFEntry entry = qs_run_PDF != nullptr ? &qs_run_PDF : load_module();
  return entry(s, action, names, first, state);
}

}  // namespace qs
