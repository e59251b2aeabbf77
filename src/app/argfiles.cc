#include "app/argfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/fatal.h"
#include "base/fd.h"
#include "sps/input_buffer.h"
#include "sps/patient_read.h"

namespace qs {

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

// The bytes a stream argument file may have: far more than any list of
// inputs, far less than an endless device (@/dev/zero) would fill.
constexpr std::size_t kArgumentFileLimit = std::size_t{64} << 20;

bool is_standard_input(const struct stat& st) {
  struct stat in;
  return fstat(STDIN_FILENO, &in) == 0 && in.st_dev == st.st_dev &&
         in.st_ino == st.st_ino;
}

// A stream to its end, waiting out a writer that pauses, as cat does.
std::string read_stream(int fd, const char* path) {
  std::string contents;
  char block[1 << 16];
  for (;;) {
    ssize_t n = read_waiting(fd, block, sizeof block);
    if (n < 0) fatal_with(kCannotReadArgumentFile, {path, std::strerror(errno)});
    if (n == 0) return contents;
    if (contents.size() + static_cast<std::size_t>(n) > kArgumentFileLimit)
      fatal_with(kArgumentFileTooLong, {path});
    contents.append(block, static_cast<std::size_t>(n));
  }
}

// The contents of a readable file that is not a folder, or false. The open
// waits for the writer of a FIFO; a regular file is read as an input is.
bool read_argument_file(const char* path, std::string& contents,
                        RunState& state) {
  FileDescriptor fd(path, O_RDONLY | O_NOCTTY);
  if (!fd.valid()) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (S_ISREG(st.st_mode)) {
    contents = std::string(InputBuffer::from_fd(fd.get(), path)->bytes());
    return true;
  }
  if (is_standard_input(st)) state.stdin_consumed = true;
  contents = read_stream(fd.get(), path);
  return true;
}

}  // namespace

std::vector<std::string> split_argument_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && is_separator(text[i])) ++i;
    if (i >= n) break;
    std::string word;
    while (i < n && !is_separator(text[i])) {
      char c = text[i++];
      if (c == '"' || c == '\'') {
        while (i < n && text[i] != c) word.push_back(text[i++]);
        if (i < n) ++i;  // the closing quote
      } else {
        word.push_back(c);
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> expand_argument_files(int argc, char** argv,
                                               RunState& state) {
  std::vector<std::string> args;
  if (argc > 0) args.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string contents;
    if (argv[i][0] == '@' && read_argument_file(argv[i] + 1, contents, state)) {
      for (std::string& w : split_argument_words(contents))
        args.push_back(std::move(w));
    } else {
      args.emplace_back(argv[i]);
    }
  }
  return args;
}

}  // namespace qs
