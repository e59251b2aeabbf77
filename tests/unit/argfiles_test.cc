// Argument files: "@name" arguments replaced by the words of the file.
#include "app/argfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
    return expand_argument_files(static_cast<int>(args.size()), argv.data());
  }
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

TEST_F(ArgumentFiles, StaysWhenNoReadableRegularFile) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Words kept = {"@", "@" + dir_ + "/missing", "@" + dir_, "@" + fifo,
                      "@/dev/null", "@@" + file("f", "word")};
  Words args = {"prog"};
  args.insert(args.end(), kept.begin(), kept.end());
  EXPECT_EQ(expand(args), args);

  if (geteuid() != 0) {  // root reads any file
    std::string locked = file("locked", "word");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(expand({"prog", "@" + locked}), (Words{"prog", "@" + locked}));
  }
}

}  // namespace
}  // namespace qs
