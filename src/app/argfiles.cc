#include "app/argfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/fd.h"
#include "sps/input_buffer.h"

namespace qs {

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

// The contents of a readable regular file, or false. Opened without
// blocking, so that a FIFO without a writer is passed over, not waited for.
bool read_argument_file(const char* path, std::string& contents) {
  FileDescriptor fd(path, O_RDONLY | O_NONBLOCK);
  if (!fd.valid()) return false;
  struct stat st;
  bool regular = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  if (regular) contents = std::string(InputBuffer::from_fd(fd.get(), path)->bytes());
  return regular;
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

std::vector<std::string> expand_argument_files(int argc, char** argv) {
  std::vector<std::string> args;
  if (argc > 0) args.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string contents;
    if (argv[i][0] == '@' && read_argument_file(argv[i] + 1, contents)) {
      for (std::string& w : split_argument_words(contents))
        args.push_back(std::move(w));
    } else {
      args.emplace_back(argv[i]);
    }
  }
  return args;
}

}  // namespace qs
