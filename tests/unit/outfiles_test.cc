// The base name of the program's path: where its last separator is.
#include "app/outfiles.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(OutFiles, PathLength) {
  const struct {
    const char* path;
    std::size_t length;
  } cases[] = {
      {"C:\\BIN\\G.EXE", 7}, {"A:G", 2},  {"gluebook", 0},
      {"", 0},               {"/", 1},    {"/usr/local/bin/book", 15},
      {"a/b\\c:d", 6},       {"dir/", 4}, {"./b.exe", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(path_length(c.path), c.length) << c.path;
}

}  // namespace
}  // namespace qs
