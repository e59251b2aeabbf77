// The output stream: the framing of an output file, page ordinals, absent
// pieces, own lines after texts without a final LF, and write errors.
#include "sps/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/fatal.h"
#include "sps/byte_sink.h"
#include "sps/document.h"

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

}  // namespace
}  // namespace qs
