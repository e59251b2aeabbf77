// The output stream: the framing of an output file, page ordinals, absent
// pieces, own lines after texts without a final LF, and write errors.
#include "sps/output.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>
#include <string>

#include "base/fatal.h"
#include "sps/byte_sink.h"
#include "sps/document.h"
#include "sps/input_buffer.h"

namespace qs {
namespace {

// A stream over a memory sink; contents() is what it holds once closed.
class Captured {
 public:
  Captured() { out.open(std::make_unique<MemorySink>(bytes_)); }
  const std::string& contents() {
    out.close();
    return bytes_;
  }
  SPS_out out;

 private:
  std::string bytes_;
};

SPS_page page(std::int32_t number, const char* text) {
  SPS_page p;
  p.log_page_number = number;
  if (text != nullptr) p.text = Text::owning(text);
  return p;
}

// Absent pieces are given as nullptr.
SPS_doc doc_of(const char* first_line, const char* prolog, const char* setup,
               const char* trailer) {
  SPS_doc d;
  if (first_line) d.first_line = Text::owning(first_line);
  if (prolog) d.prolog = Text::owning(prolog);
  if (setup) d.setup = Text::owning(setup);
  if (trailer) d.trailer = Text::owning(trailer);
  return d;
}

TEST(Output, FileLayout) {
  Captured f;
  SPS_doc doc = doc_of("%!PS-Adobe-3.0\n",
                       "%%Creator: dvips\n%%Pages: 3\n%%EndComments\n/a 1 def\n",
                       "%%BeginSetup\n/b 2 def\n%%EndSetup\n", "%%EOF\n");
  SPS_out& out = f.out;
  put_prolog(out, doc, own_ID);
  put_page_header(out, 17);
  put_PStext(out, "(side one) show showpage\n");
  put_page(out, page(-2, "(%d %s) show showpage\n"));
  put_page(out, page(9, nullptr));
  put_blank_page(out);
  put_trailer(out, doc);
  EXPECT_EQ(out.pages_written(), 4);
  close_SPS(out);
  EXPECT_EQ(out.write_errors(), 0);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(f.contents(),
            "%!PS-Adobe-3.0\n"
            "%%Creator: QuireStitch, using input from:\n"
            "%%Creator: dvips\n%%Pages: 3\n%%EndComments\n/a 1 def\n"
            "%%EndProlog\n"
            "%%BeginSetup\n/b 2 def\n%%EndSetup\n"
            "%%Page: 17 1\n(side one) show showpage\n"
            "%%Page: -2 2\n(%d %s) show showpage\n"
            "%%Page: 9 3\n"
            "%%Page: 0 4\nshowpage\n"
            "%%Trailer\n%%EOF\n"
            "%%Pages: 4\n");
  free_SPS(doc);
}

// A request for the setup goes at the end of the document's own setup
// section, before its "%%EndSetup" line, or into a section of its own.
TEST(Output, SetupFeatureAtTheEndOfTheSetupSection) {
  const char kFeature[] = "FEATURE\n";
  const struct {
    const char* setup;  // nullptr: absent
    const char* written;
  } kCases[] = {
      {"%%BeginSetup\n/b 2 def\n%%EndSetup\n", "%%BeginSetup\n/b 2 def\nFEATURE\n%%EndSetup\n"},
      {nullptr, "%%BeginSetup\nFEATURE\n%%EndSetup\n"},
      {"", "%%BeginSetup\nFEATURE\n%%EndSetup\n"},
      // Setup lines outside a section, one without its LF.
      {"/b 2 def", "/b 2 def\n%%BeginSetup\nFEATURE\n%%EndSetup\n"},
      // Only a line that starts with it ends the section; the last one.
      {"%%BeginSetup\n(%%EndSetup) pop\n%%EndSetup\n%%EndSetup\n",
       "%%BeginSetup\n(%%EndSetup) pop\n%%EndSetup\nFEATURE\n%%EndSetup\n"},
      {"%%BeginSetup\n(%%EndSetup) pop\n",
       "%%BeginSetup\n(%%EndSetup) pop\n%%BeginSetup\nFEATURE\n%%EndSetup\n"},
      {"%%EndSetup\n", "FEATURE\n%%EndSetup\n"},
  };
  for (const auto& c : kCases) {
    Captured f;
    SPS_doc doc = doc_of("%!PS\n", "%%EndComments\n", c.setup, nullptr);
    put_prolog(f.out, doc, nullptr, kFeature);
    EXPECT_EQ(f.contents(), std::string("%!PS\n%%EndComments\n%%EndProlog\n") + c.written)
        << (c.setup ? c.setup : "(absent)");
  }
}

TEST(Output, AbsentPiecesWriteNothing) {
  Captured f;
  SPS_doc doc;  // no first line, prolog, setup or trailer
  SPS_out& out = f.out;
  put_prolog(out, doc, nullptr);
  put_trailer(out, doc);
  close_SPS(out);
  EXPECT_EQ(f.contents(), "%%EndProlog\n%%Trailer\n%%Pages: 0\n");
}

TEST(Output, EmptyTextsAreNotLineEnds) {
  // Present but empty texts write nothing and leave the line state alone.
  Captured f;
  SPS_doc doc = doc_of("%!PS\n", "", "", "");
  SPS_out& out = f.out;
  put_prolog(out, doc, nullptr);
  put_page(out, page(1, ""));
  put_trailer(out, doc);
  close_SPS(out);
  EXPECT_EQ(f.contents(),
            "%!PS\n%%EndProlog\n%%Page: 1 1\n%%Trailer\n%%Pages: 1\n");
}

TEST(Output, OwnLinesStartALine) {
  Captured f;
  SPS_doc doc = doc_of("%!PS", "/a 1 def", "/b 2 def", "%%EOF");
  SPS_out& out = f.out;
  put_prolog(out, doc, own_ID);
  put_page(out, page(1, "showpage"));
  put_page_header(out, 2);
  put_PStext(out, "showpage\n");
  put_blank_page(out);
  put_trailer(out, doc);
  close_SPS(out);
  EXPECT_EQ(f.contents(),
            "%!PS\n"
            "%%Creator: QuireStitch, using input from:\n"
            "/a 1 def\n"
            "%%EndProlog\n"
            "/b 2 def\n"
            "%%Page: 1 1\nshowpage\n"
            "%%Page: 2 2\nshowpage\n"
            "%%Page: 0 3\nshowpage\n"
            "%%Trailer\n%%EOF\n"
            "%%Pages: 3\n");
  free_SPS(doc);
}

TEST(Output, OwnLineAfterTextWithoutLFAndNoIdentification) {
  Captured f;
  SPS_doc doc = doc_of("%!PS", nullptr, nullptr, nullptr);
  SPS_out& out = f.out;
  put_prolog(out, doc, nullptr);
  put_trailer(out, doc);
  close_SPS(out);
  EXPECT_EQ(f.contents(), "%!PS\n%%EndProlog\n%%Trailer\n%%Pages: 0\n");
}

TEST(Output, OrdinalsPerStream) {
  Captured f1, f2;
  SPS_doc doc = doc_of("%!PS\n", nullptr, nullptr, nullptr);
  SPS_out& a = f1.out;
  SPS_out& b = f2.out;
  for (int i = 0; i < 3; ++i) {
    put_page_header(a, i + 1);
    put_PStext(a, "showpage\n");
    put_page_header(b, i + 1);
    put_PStext(b, "showpage\n");
  }
  put_page_header(a, 4);
  put_trailer(a, doc);
  put_trailer(b, doc);
  close_SPS(a);
  close_SPS(b);
  EXPECT_EQ(a.pages_written(), 4);
  EXPECT_EQ(b.pages_written(), 3);
  std::string one = f1.contents();
  std::string two = f2.contents();
  EXPECT_NE(one.find("%%Page: 4 4\n%%Trailer\n%%Pages: 4\n"), std::string::npos);
  EXPECT_EQ(two,
            "%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n"
            "%%Page: 3 3\nshowpage\n%%Trailer\n%%Pages: 3\n");
  free_SPS(doc);
}

TEST(Output, WriteErrorAtCloseOnFullDisk) {
  SPS_out out;
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  open_SPS(full, out);
  testing::internal::CaptureStderr();
  put_PStext(out, "%!PS\n");
  put_page_header(out, 1);
  int before_close = out.write_errors();
  close_SPS(out);
  std::string err = testing::internal::GetCapturedStderr();
  // Small writes sit in the buffer; the disk is found full when it goes out.
  EXPECT_EQ(before_close, 0);
  EXPECT_GT(out.write_errors(), 0);
  EXPECT_EQ(err, kWriteError);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.pages_written(), 1);
}

TEST(Output, WriteErrorWhileWriting) {
  SPS_out out;
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  open_SPS(full, out);
  testing::internal::CaptureStderr();
  std::string big(3 << 20, 'x');
  put_PStext(out, big);
  int while_writing = out.write_errors();
  close_SPS(out);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GE(while_writing, 1);
  EXPECT_GE(out.write_errors(), while_writing);
  // One message per failed write, nothing else.
  std::string expected;
  for (int i = 0; i < out.write_errors(); ++i) expected += kWriteError;
  EXPECT_EQ(err, expected);
}

TEST(Output, DestroyedStreamIsClosedAndFlushed) {
  std::string bytes;
  {
    SPS_out out;
    out.open(std::make_unique<MemorySink>(bytes));
    put_PStext(out, "%!PS\n");
    put_page_header(out, 3);
    EXPECT_EQ(bytes, "");  // gathered, not yet written
  }
  EXPECT_EQ(bytes, "%!PS\n%%Page: 3 1\n");
}

// Page headers are formatted by hand: the same lines as "%s: %d %d\n".
TEST(Output, PageHeadersOfEveryLabel) {
  Captured c;
  std::string expected;
  const std::int64_t labels[] = {0, 1, -1, 9, 10, -10, 1073741824,
                                 std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max()};
  std::int64_t ordinal = 0;
  for (std::int64_t label : labels) {
    put_page_header(c.out, label);
    char line[96];
    std::snprintf(line, sizeof line, "%%%%Page: %" PRId64 " %" PRId64 "\n",
                  label, ++ordinal);
    expected += line;
  }
  SPS_doc doc;
  put_trailer(c.out, doc);
  expected += "%%Trailer\n%%Pages: 11\n";
  EXPECT_EQ(c.contents(), expected);
}

// Texts the reader changed (CR LF, NUL bytes) go out without their edits,
// and an own line after one that lacks its final LF starts a line.
TEST(Output, ChangedTextsWithoutTheirEdits) {
  using namespace std::string_literals;
  InputRef in = InputBuffer::from_string(
      "%!PS\r\n%%Page: 1 1\r\na\0b\r\nc\r\n%%Page: 2 2\nlast\0"s);
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(in, doc, &error), 1);
  Captured c;
  put_page(c.out, doc.pages[0]);
  put_page(c.out, doc.pages[1]);
  put_blank_page(c.out);
  EXPECT_EQ(c.contents(),
            "%%Page: 1 1\nab\nc\n%%Page: 2 2\nlast\n%%Page: 0 3\nshowpage\n");
  free_SPS(doc);
}

// A stream written in the background gives the same bytes as one written
// by the caller: short and long pieces, texts of runs, more than a buffer.
TEST(Output, InTheBackgroundTheSameBytes) {
  std::mt19937 rng(3);
  std::string input = "%!PS\n%%EndProlog\n";
  for (int p = 1; p <= 300; ++p) {
    input += "%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\n";
    std::size_t lines = rng() % 40;
    for (std::size_t k = 0; k < lines; ++k) {
      std::size_t n = rng() % 5 == 0 ? rng() % 100000 : rng() % 80;
      input += std::string(n, static_cast<char>('a' + k % 26));
      if (rng() % 7 == 0) input += '\0';
      input += rng() % 3 == 0 ? "\r\n" : "\n";
    }
  }
  input += "%%Trailer\n";
  InputRef in = InputBuffer::from_string(input);
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(in, doc, &error), 1);
  std::string bytes[2];
  for (int background = 0; background < 2; ++background) {
    SPS_out out;
    out.open(std::make_unique<MemorySink>(bytes[background]));
    if (background) out.write_in_background();
    put_prolog(out, doc, own_ID);
    for (int round = 0; round < 3; ++round)
      for (const SPS_page& p : doc.pages) {
        put_page(out, p);
        put_PStext(out, "% between\n");
      }
    put_trailer(out, doc);
    out.close();
    EXPECT_EQ(out.write_errors(), 0);
  }
  EXPECT_GT(bytes[0].size(), 3u << 20);
  EXPECT_TRUE(bytes[0] == bytes[1]);
  free_SPS(doc);
}

// Failed writes in the background are counted and reported as they are in
// the foreground: one message each.
TEST(Output, InTheBackgroundWriteErrorsAreCounted) {
  SPS_out out;
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  open_SPS(full, out);
  out.write_in_background();
  testing::internal::CaptureStderr();
  std::string big(3 << 20, 'x');
  Text text = Text::view_of(big);
  put_PStext(out, text);
  close_SPS(out);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GE(out.write_errors(), 3);
  std::string expected;
  for (int i = 0; i < out.write_errors(); ++i) expected += kWriteError;
  EXPECT_EQ(err, expected);
}

// Records the length of every write, and the bytes.
class RecordingSink : public ByteSink {
 public:
  RecordingSink(std::vector<std::size_t>& writes, std::string& bytes)
      : writes_(writes), bytes_(bytes) {}
  std::size_t write(const iovec* pieces, int count) override {
    std::size_t n = 0;
    for (int i = 0; i < count; ++i) {
      n += pieces[i].iov_len;
      bytes_.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
    }
    writes_.push_back(n);
    return n;
  }
  bool close() override { return true; }

 private:
  std::vector<std::size_t>& writes_;
  std::string& bytes_;
};

// A long text of runs (here CR LF lines, a NUL, stripped bytes) is written
// in the writes that one piece of its bytes takes: the same writes, so the
// same failures on a full disk, as before texts were runs.
TEST(Output, TextsOfRunsAreWrittenAsOnePieceOfTheirLength) {
  using namespace std::string_literals;
  std::string input = "%!PS\n%%Page: 1 1\n";
  for (int i = 0; i < 60000; ++i) input += "0123456789abcdef0123456789abcdef0123456789\r\n";
  input += "\t\tstripped\nnul\0 byte\n"s + std::string(700000, 'z') + "\n";
  input += "%%Page: 2 2\nshort\r\n%%Trailer\n";
  InputRef in = InputBuffer::from_string(input);
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(in, doc, &error), 1);
  ASSERT_FALSE(doc.pages[0].text.is_view());
  // The same bytes as one view.
  std::vector<std::string> flat;
  for (const SPS_page& p : doc.pages) flat.push_back(p.text.str());
  std::vector<std::size_t> writes[2];
  std::string written[2];
  for (int as_view = 0; as_view < 2; ++as_view) {
    for (int background = 0; background < 2; ++background) {
      std::vector<std::size_t> w;
      std::string bytes;
      SPS_out out;
      out.open(std::make_unique<RecordingSink>(w, bytes));
      if (background) out.write_in_background();
      put_PStext(out, std::string(5000, 'h'));
      for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < doc.pages.size(); ++i) {
          put_page_header(out, 1);
          if (as_view)
            put_PStext(out, Text::view_of(flat[i]));
          else
            put_PStext(out, doc.pages[i].text);
        }
      out.close();
      if (background) {
        EXPECT_EQ(w, writes[as_view]);
        EXPECT_TRUE(bytes == written[as_view]);
      } else {
        writes[as_view] = w;
        written[as_view] = bytes;
      }
    }
  }
  EXPECT_GT(writes[0].size(), 5u);
  EXPECT_EQ(writes[0], writes[1]);
  EXPECT_TRUE(written[0] == written[1]);
  free_SPS(doc);
}

}  // namespace
}  // namespace qs
