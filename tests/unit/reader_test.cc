// The line reader: cutting, stripping, the CR LF translation, NUL bytes, the
// DSC line classes and the marker table.
#include "sps/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sps/input_buffer.h"
#include "test_util.h"

namespace qs {
namespace {

using namespace std::string_literals;

using Lines = std::vector<std::pair<std::string, unsigned>>;

// Every line of `input` with its class, up to the end of the input.
Lines lines_of(std::string_view input) {
  LineReader r(input);
  Lines out;
  for (r.get_next_line(); !r.line_is(LINE_EOF); r.get_next_line())
    out.emplace_back(std::string(r.line().bytes), r.line_type());
  return out;
}

TEST(ClassifyLine, MatchRule) {
  const std::pair<const char*, unsigned> cases[] = {
      {"%%Page: 3 3\n", LINE_PAGE},
      {"%%Page:\n", LINE_PAGE},
      {"%%Page\n", LINE_PAGE},
      {"%%Page", LINE_PAGE},
      {"%%Page 6 6\n", LINE_PAGE},
      {"%%Page_x\n", LINE_PAGE},
      {"%%Page\xe9\n", LINE_PAGE},
      {"%%Page\r", LINE_PAGE},
      {"%%Pages: 12\n", LINE_PAGES},
      {"%%Pages: (atend)\n", LINE_PAGES},
      {"%%Pages", LINE_PAGES},
      {"%%PageSetup\n", LINE_OTHER_DSC},
      {"%%PageTrailer\n", LINE_OTHER_DSC},
      {"%%PageBoundingBox: 0 0 612 792\n", LINE_OTHER_DSC},
      {"%%Page1\n", LINE_OTHER_DSC},
      {"%%EndPageSetup\n", LINE_OTHER_DSC},
      {"%%EndProlog\n", LINE_END_PROLOG},
      {"%%EndProlog", LINE_END_PROLOG},
      {"%%EndPrologue\n", LINE_OTHER_DSC},
      {"%%Trailer\n", LINE_TRAILER},
      {"%%Trailer: x\n", LINE_TRAILER},
      {"%%BeginDocument: figure.eps\n", LINE_BEGIN_DOCUMENT},
      {"%%BeginDocument\n", LINE_BEGIN_DOCUMENT},
      {"%%EndDocument\n", LINE_END_DOCUMENT},
      {"%%EndDocumentX\n", LINE_OTHER_DSC},
      {"%%EOF\n", LINE_OTHER_DSC},
      {"%%Creator: x\n", LINE_OTHER_DSC},
      {"%%\n", LINE_OTHER_DSC},
      {"%%", LINE_OTHER_DSC},
      {"%", LINE_OTHER_DSC},
      {"%\n", LINE_ORDINARY},
      {"%!PS-Adobe-3.0\n", LINE_ORDINARY},
      {"% comment\n", LINE_ORDINARY},
      {"showpage\n", LINE_ORDINARY},
      {" %%Page: 1 1\n", LINE_ORDINARY},
      {"%%page: 1 1\n", LINE_OTHER_DSC},
      {"\n", LINE_ORDINARY},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(classify_line(line), expected) << '"' << line << '"';
}

TEST(MarkerText, TableAndUnknownBits) {
  EXPECT_STREQ(marker_text(LINE_END_PROLOG), "%%EndProlog");
  EXPECT_STREQ(marker_text(LINE_PAGE), "%%Page");
  EXPECT_STREQ(marker_text(LINE_TRAILER), "%%Trailer");
  EXPECT_STREQ(marker_text(LINE_PAGES), "%%Pages");
  EXPECT_STREQ(marker_text(LINE_BEGIN_DOCUMENT), "%%BeginDocument");
  EXPECT_STREQ(marker_text(LINE_END_DOCUMENT), "%%EndDocument");
  for (unsigned bad : {0u, 1u, 2u, 12u, unsigned{LINE_ORDINARY},
                       unsigned{LINE_OTHER_DSC}, unsigned{LINE_EOF}})
    EXPECT_STREQ(marker_text(bad), "<BAD_MARKER>") << bad;
}

TEST(LineReader, CutsStripsAndTranslates) {
  const struct {
    std::string input;
    Lines expected;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {{"a\n", LINE_ORDINARY}, {"b\n", LINE_ORDINARY}}},
      // A last line without LF stays without it.
      {"a\nlast", {{"a\n", LINE_ORDINARY}, {"last", LINE_ORDINARY}}},
      // Ctrl-D before the first line goes.
      {"\x04%!PS-Adobe-3.0\n", {{"%!PS-Adobe-3.0\n", LINE_ORDINARY}}},
      // Bytes from 0x80 up are not stripped.
      {"\xef\xbb\xbf%!PS\n", {{"\xef\xbb\xbf%!PS\n", LINE_ORDINARY}}},
      // Ctrl-D and LF is a line of its own LF.
      {"\x04\nx\n", {{"\n", LINE_ORDINARY}, {"x\n", LINE_ORDINARY}}},
      // A last line of control bytes only is skipped.
      {"x\n\x04", {{"x\n", LINE_ORDINARY}}},
      {"x\n\x04\t\x1b\x1a", {{"x\n", LINE_ORDINARY}}},
      {"\x04", {}},
      // TAB, form feed, ESC, Ctrl-Z are stripped; a blank is not.
      {"\t\f\x1b\x1a%%Page: 1 1\n", {{"%%Page: 1 1\n", LINE_PAGE}}},
      {" %%Page: 1 1\n", {{" %%Page: 1 1\n", LINE_ORDINARY}}},
      // Stripping stops at CR and LF.
      {"\x04\r%%Page\n", {{"\r%%Page\n", LINE_ORDINARY}}},
      {"\t\n", {{"\n", LINE_ORDINARY}}},
      // NUL bytes vanish wherever they stand.
      {"%%\0Pa\0ge: 1\0 1\n\0"s, {{"%%Page: 1 1\n", LINE_PAGE}}},
      {"\0\0\n"s, {{"\n", LINE_ORDINARY}}},
      {"x\n\0\0"s, {{"x\n", LINE_ORDINARY}}},
      {"\0\x04\0%%Trailer\n"s, {{"%%Trailer\n", LINE_TRAILER}}},
      // CR LF arrives as LF; a lone CR and Ctrl-Z inside a line stay.
      {"%%Page\r\n%%Pages\r\n",
       {{"%%Page\n", LINE_PAGE}, {"%%Pages\n", LINE_PAGES}}},
      {"a\rb\r\r\n", {{"a\rb\r\n", LINE_ORDINARY}}},
      {"a\x1a" "b\n", {{"a\x1a" "b\n", LINE_ORDINARY}}},
      {"\r\n", {{"\n", LINE_ORDINARY}}},
      {"end\r", {{"end\r", LINE_ORDINARY}}},
      {"\x04\r\n", {{"\n", LINE_ORDINARY}}},
      // A NUL between CR and LF: the CR is not directly before the LF.
      {"a\r\0\n"s, {{"a\r\n", LINE_ORDINARY}}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.input), c.expected) << '"' << c.input << '"';
}

TEST(LineReader, EndOfInputRepeats) {
  LineReader r("only\n");
  r.get_next_line();
  EXPECT_EQ(r.line().bytes, "only\n");
  for (int i = 0; i < 3; ++i) {
    r.get_next_line();
    EXPECT_TRUE(r.line_is(LINE_EOF));
    EXPECT_EQ(r.line_type(), unsigned{LINE_EOF});
    EXPECT_TRUE(r.line().bytes.empty());
  }
}

TEST(LineReader, MasksAndClearLine) {
  LineReader r("%%Trailer\n");
  r.get_next_line();
  EXPECT_TRUE(r.line_is(LINE_EOF | LINE_TRAILER | LINE_PAGE));
  EXPECT_FALSE(r.line_is(LINE_PAGE | LINE_PAGES | LINE_ORDINARY));
  r.clear_line();
  EXPECT_TRUE(r.line().bytes.empty());
  EXPECT_TRUE(r.line_is(LINE_TRAILER));
  r.discard_line();
  EXPECT_TRUE(r.line_is(LINE_EOF));
}

// Unchanged lines are views into the input, a stripped line starts after
// its stripped bytes; only lines whose bytes change are copies.
TEST(LineReader, ViewsIntoTheInput) {
  const std::string input = "plain\n\x04stripped\nc\r\nn\0ul\n"s;
  LineReader r(input);
  r.get_next_line();
  EXPECT_TRUE(r.line().from_input);
  EXPECT_EQ(r.line().bytes.data(), input.data());
  r.get_next_line();
  EXPECT_TRUE(r.line().from_input);
  EXPECT_EQ(r.line().bytes.data(), input.data() + 7);
  EXPECT_EQ(r.line().bytes, "stripped\n");
  r.get_next_line();
  EXPECT_FALSE(r.line().from_input);
  EXPECT_EQ(r.line().bytes, "c\n");
  r.get_next_line();
  EXPECT_FALSE(r.line().from_input);
  EXPECT_EQ(r.line().bytes, "nul\n");
}

TEST(LineReader, LongLinesWhole) {
  std::string line(100000, 'x');
  line += '\n';
  Lines got = lines_of("%!PS\n" + line + "%%Page: 1 1\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].first, line);

  // A long DSC line keeps its class however long it is; leading control
  // bytes and a CR LF end of any length are handled in one pass.
  std::string dsc = std::string(5000, '\t') + "%%Page: 2 2 " +
                    std::string(3000000, 'y') + "\r\n";
  got = lines_of(dsc);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, unsigned{LINE_PAGE});
  EXPECT_EQ(got[0].first,
            "%%Page: 2 2 " + std::string(3000000, 'y') + "\n");
}

// The bytes of an input: a file is mapped, a pipe read whole, and a
// descriptor that was read from is read on from where it stands.
TEST(InputBuffer, FilesPipesAndOffsets) {
  std::string contents = "%!PS\n" + std::string(3 << 20, 'z') + "\n";
  testing_util::TempFolder folder;
  const std::string path = folder.file("in.ps", contents);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  InputRef mapped = InputBuffer::from_fd(fd);
  EXPECT_TRUE(mapped->mapped());
  EXPECT_EQ(mapped->bytes(), contents);
  ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
  InputRef rest = InputBuffer::from_fd(fd);
  EXPECT_EQ(rest->bytes(), contents.substr(5));
  close(fd);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    FILE* writer = fdopen(pipe_fds[1], "wb");
    fwrite(contents.data(), 1, contents.size(), writer);
    fclose(writer);
    _exit(0);
  }
  close(pipe_fds[1]);
  InputRef piped = InputBuffer::from_fd(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(piped->mapped());
  EXPECT_EQ(piped->bytes(), contents);

  // An empty file and a folder give no bytes.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  fd = open(path.c_str(), O_RDONLY);
  EXPECT_EQ(InputBuffer::from_fd(fd)->bytes(), "");
  close(fd);
  fd = open("/tmp", O_RDONLY);
  EXPECT_EQ(InputBuffer::from_fd(fd)->bytes(), "");
  close(fd);
}

}  // namespace
}  // namespace qs
