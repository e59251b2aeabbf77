// Argument files: "@name" arguments replaced by the words of the file.
#include "app/argfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace qs {
namespace {

using Words = std::vector<std::string>;

TEST(ArgumentWords, SeparatorsAndQuotes) {
  const std::pair<std::string, Words> cases[] = {
      {"", {}},
      {" \t\n\r\v\f", {}},
      {"-B", {"-B"}},
      {"-B -s2\tin.ps\nout.ps\r\n", {"-B", "-s2", "in.ps", "out.ps"}},
      {"a\vb\fc", {"a", "b", "c"}},
      {"  lead and trail  ", {"lead", "and", "trail"}},
      {"\"two words\"", {"two words"}},
      {"'two words'", {"two words"}},
      {"a\"b c\"d", {"ab cd"}},
      {"x'1 2'y\"3 4\"z", {"x1 2y3 4z"}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      {"\"\"", {""}},
      {"'' \"\" x", {"", "", "x"}},
      {"\"line\nbreak\"", {"line\nbreak"}},
      {"\"unclosed to the end", {"unclosed to the end"}},
      {"a 'b c", {"a", "b c"}},
      {"end\"", {"end"}},
      {"@nested", {"@nested"}},
  };
  for (const auto& [text, words] : cases)
    EXPECT_EQ(split_argument_words(text), words) << '"' << text << '"';
}

class ArgumentFiles : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& contents) {
    return folder_.file(name, contents);
  }
  Words expand(const Words& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return expand_argument_files(static_cast<int>(args.size()), argv.data(),
                                 state_);
  }
  // A pipe holding `contents`, its writer closed; returns the read end.
  int pipe_of(const std::string& contents) {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "pipe";
    EXPECT_EQ(write(ends[1], contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
    close(ends[1]);
    return ends[0];
  }
  RunState state_;
  testing_util::TempFolder folder_;
  const std::string& dir_ = folder_.path();
};

TEST_F(ArgumentFiles, ReplacedByTheWordsOfTheFile) {
  std::string flags = file("flags", "-B -s2\n\"my file.ps\"\n");
  std::string more = file("more", "@" + flags + " b.ps");
  std::string empty = file("empty", "");
  EXPECT_EQ(expand({"prog", "@" + flags, "x.ps"}),
            (Words{"prog", "-B", "-s2", "my file.ps", "x.ps"}));
  // One level only: a word beginning with '@' stays.
  EXPECT_EQ(expand({"prog", "@" + more}), (Words{"prog", "@" + flags, "b.ps"}));
  // An empty file removes the argument.
  EXPECT_EQ(expand({"prog", "-d", "@" + empty, "a.ps"}),
            (Words{"prog", "-d", "a.ps"}));
  // Every '@' argument is expanded, wherever it stands.
  EXPECT_EQ(expand({"prog", "@" + empty, "@" + flags, "@" + empty}),
            (Words{"prog", "-B", "-s2", "my file.ps"}));
  // Argument 0 is used as given.
  EXPECT_EQ(expand({"@" + flags, "a"}), (Words{"@" + flags, "a"}));
  EXPECT_EQ(expand({}), Words{});
}

TEST_F(ArgumentFiles, StaysWhenNoReadableFile) {
  const Words kept = {"@", "@" + dir_ + "/missing", "@" + dir_,
                      "@@" + file("f", "word")};
  Words args = {"prog"};
  args.insert(args.end(), kept.begin(), kept.end());
  EXPECT_EQ(expand(args), args);

  if (geteuid() != 0) {  // root reads any file
    std::string locked = file("locked", "word");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(expand({"prog", "@" + locked}), (Words{"prog", "@" + locked}));
  }
  EXPECT_FALSE(state_.stdin_consumed);
}

// Streams are read to their end; only one that is standard input consumes
// it, and a regular file read as standard input is read by name, as before.
TEST_F(ArgumentFiles, StreamsAndStandardInput) {
  std::string list = file("list", "-B a.ps");
  std::string big(200000, ' ');  // more than a pipe holds: a FIFO in turns
  big += "last.ps";
  struct Case {
    const char* what;
    int stdin_fd;  // put on descriptor 0 for the case, or -1
    std::string arg;
    Words words;
    bool consumed;
  };
  int piped = pipe_of("-G \"x y.ps\"\n");
  int other = pipe_of("in.ps");
  int regular = open(list.c_str(), O_RDONLY);
  const Case cases[] = {
      {"a pipe as standard input", piped, "@/dev/stdin", {"-G", "x y.ps"}, true},
      {"another pipe", -1, "@/dev/fd/" + std::to_string(other), {"in.ps"},
       false},
      {"a regular file as standard input", regular, "@/dev/stdin",
       {"-B", "a.ps"}, false},
      {"a device", regular, "@/dev/null", {}, false},
  };
  const int saved = dup(STDIN_FILENO);
  for (const Case& c : cases) {
    state_ = RunState();
    if (c.stdin_fd >= 0) {
      ASSERT_EQ(dup2(c.stdin_fd, STDIN_FILENO), STDIN_FILENO);
    }
    Words expected = {"prog"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(expand({"prog", c.arg}), expected) << c.what;
    EXPECT_EQ(state_.stdin_consumed, c.consumed) << c.what;
    dup2(saved, STDIN_FILENO);
  }
  for (int fd : {piped, other, regular, saved}) close(fd);

  // A FIFO whose writer comes later and writes more than the pipe holds.
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    usleep(100000);
    int fd = open(fifo.c_str(), O_WRONLY);
    ssize_t n = write(fd, big.data(), big.size());
    _exit(n == static_cast<ssize_t>(big.size()) ? 0 : 1);
  }
  EXPECT_EQ(expand({"prog", "@" + fifo}), (Words{"prog", "last.ps"}));
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(status, 0);

  // An endless device is no list of arguments.
  EXPECT_EXIT(expand({"prog", "@/dev/zero"}), ::testing::ExitedWithCode(1),
              testing_util::exactly(
                  "Error: argument file `/dev/zero' is longer than 64 MiB\n"));
}

}  // namespace
}  // namespace qs
