#include "base/atomic_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/temp_files.h"

namespace qs {

namespace {

constexpr const char kTempPrefix[] = ".quirestitch-";
constexpr int kTempLetters = 10;
constexpr int kCreateAttempts = 100;

// The folder part with its final '/', or empty for a name in the current
// folder.
std::string folder_prefix(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folder_of(const std::string& path) {
  std::string prefix = folder_prefix(path);
  return prefix.empty() ? std::string(".") : prefix;
}

std::string random_letters() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long counter = 0;
  unsigned char raw[kTempLetters] = {};
  bool have = false;
#if __has_include(<sys/random.h>)
  have = getrandom(raw, sizeof raw, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof raw);
#endif
  if (!have) {
    unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                        static_cast<unsigned long>(std::time(nullptr)) ^
                        (++counter * 0x9E3779B97F4A7C15UL);
    for (auto& b : raw) {
      mix = mix * 6364136223846793005UL + 1442695040888963407UL;
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string s;
  for (unsigned char b : raw) s += kAlphabet[b % (sizeof kAlphabet - 1)];
  return s;
}

// The name with its folder resolved, for comparing names that need not
// exist; a folder that cannot be resolved is compared as written.
std::string resolved(const std::string& path) {
  std::string folder = folder_of(path);
  std::string base = path.substr(folder_prefix(path).size());
  char buffer[PATH_MAX];
  if (realpath(folder.c_str(), buffer) != nullptr) {
    std::string r = buffer;
    if (r.empty() || r.back() != '/') r += '/';
    return r + base;
  }
  std::string r;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && !r.empty() && r.back() == '/') continue;
    if (path.compare(i, 2, "./") == 0 && (r.empty() || r.back() == '/')) {
      ++i;
      continue;
    }
    r += path[i];
  }
  return r;
}

// The folder's lock, held while the outputs of a run are renamed. Without
// one (a folder that cannot be read or locked), the renames go on alone.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

enum class Step { kPlaced, kExchanged, kReplaced };

int rename_flags(const char* from, const char* to, unsigned flags) {
#ifdef RENAME_EXCHANGE
  int r = renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
  if (r == 0 || (errno != EINVAL && errno != ENOSYS)) return r;
#else
  (void)flags;
  errno = EINVAL;
#endif
  return -2;  // the system cannot do it: a plain rename does
}

}  // namespace

bool final_name_usable(const std::string& final_path) {
  struct stat st;
  if (lstat(final_path.c_str(), &st) != 0)
    return errno == ENOENT;  // a missing folder shows when the file is made
  if (S_ISDIR(st.st_mode)) return false;
  // In a sticky folder only the owner of a name or of the folder may
  // replace it.
  struct stat folder;
  const uid_t me = geteuid();
  if (me != 0 && st.st_uid != me &&
      stat(folder_of(final_path).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me)
    return false;
  return true;
}

bool create_pending_output(const std::string& final_path, PendingOutput& out) {
  out.final_path = final_path;
  if (!final_name_usable(final_path)) return false;
  const std::string prefix = folder_prefix(final_path) + kTempPrefix;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string temp = prefix + random_letters();
    CleanupSignalsBlocked blocked;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    int slot = register_temporary(temp);
    if (slot < 0) {
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    out.temp_path = std::move(temp);
    out.fd = fd;
    out.slot = slot;
    return true;
  }
  return false;
}

PendingOutput::~PendingOutput() { discard_pending_output(*this); }

void discard_pending_output(PendingOutput& out) {
  if (out.fd >= 0) {
    close(out.fd);
    out.fd = -1;
  }
  if (out.slot < 0) return;
  CleanupSignalsBlocked blocked;
  unlink(out.temp_path.c_str());
  forget_temporary(out.slot);
  out.slot = -1;
}

int publish_pending_outputs(const std::vector<PendingOutput*>& outputs) {
  if (outputs.empty()) return -1;
  // The outputs of one run share their folder.
  FolderLock lock(folder_of(outputs.front()->final_path));
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (!final_name_usable(outputs[i]->final_path)) return static_cast<int>(i);

  CleanupSignalsBlocked blocked;
  std::vector<Step> done;
  int failed = -1;
  for (std::size_t i = 0; i < outputs.size() && failed < 0; ++i) {
    const char* temp = outputs[i]->temp_path.c_str();
    const char* final_name = outputs[i]->final_path.c_str();
    struct stat st;
    const bool exists = lstat(final_name, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
      failed = static_cast<int>(i);
      break;
    }
    // An earlier file is exchanged rather than replaced, so that a later
    // failure can put it back.
#ifdef RENAME_EXCHANGE
    int r = rename_flags(temp, final_name, exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
#else
    int r = rename_flags(temp, final_name, 0);
#endif
    Step step = exists ? Step::kExchanged : Step::kPlaced;
    if (r == -2) {
      r = std::rename(temp, final_name);
      step = exists ? Step::kReplaced : Step::kPlaced;
    }
    if (r != 0) {
      failed = static_cast<int>(i);
      break;
    }
    done.push_back(step);
  }
  if (failed >= 0) {
    // Back as it was, latest first.
    for (std::size_t i = done.size(); i-- > 0;) {
      const char* temp = outputs[i]->temp_path.c_str();
      const char* final_name = outputs[i]->final_path.c_str();
#ifdef RENAME_EXCHANGE
      if (done[i] == Step::kExchanged)
        renameat2(AT_FDCWD, temp, AT_FDCWD, final_name, RENAME_EXCHANGE);
#endif
      if (done[i] == Step::kPlaced) std::rename(final_name, temp);
    }
    return failed;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // After an exchange the temporary's name holds the earlier file.
    if (done[i] == Step::kExchanged) unlink(outputs[i]->temp_path.c_str());
    forget_temporary(outputs[i]->slot);
    outputs[i]->slot = -1;
  }
  return -1;
}

bool names_an_input(const std::string& final_path,
                    const std::vector<InputIdentity>& inputs) {
  struct stat st;
  if (stat(final_path.c_str(), &st) == 0) {
    for (const InputIdentity& in : inputs)
      if (in.known && in.device == st.st_dev && in.inode == st.st_ino)
        return true;
    return false;
  }
  // Nothing by that name: an input of the same name in the same folder.
  const std::size_t base_at = folder_prefix(final_path).size();
  const std::string name = resolved(final_path);
  for (const InputIdentity& in : inputs) {
    if (in.path == "-") continue;
    const std::size_t in_base_at = folder_prefix(in.path).size();
    if (in.path.compare(in_base_at, std::string::npos, final_path, base_at,
                        std::string::npos) == 0 &&
        resolved(in.path) == name)
      return true;
  }
  return false;
}

}  // namespace qs
