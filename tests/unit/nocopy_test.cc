// Page texts are views into the input, or runs of it, never copies: a mapped
// file stays where it was mapped, lines the reader changes (CR LF, NUL bytes,
// stripped bytes) only cut the text into runs, the merge moves texts from
// document to document, and owned bytes appear only where a patch put them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "input/readfls.h"
#include "sps/document.h"
#include "sps/input_buffer.h"
#include "test_util.h"

// Bytes requested from operator new while counting is on. Replaces the global
// operator for the whole test binary; it only counts, then uses malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
bool counting = false;
std::size_t bytes_allocated = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) bytes_allocated += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qs {
namespace {

struct CountAllocations {
  CountAllocations() {
    bytes_allocated = 0;
    counting = true;
  }
  ~CountAllocations() { counting = false; }
  std::size_t bytes() const { return bytes_allocated; }
};

// A document of `pages` pages of about 8 KB each: image data in 72-digit
// lines. `page_extra(n)` is put into page n after its first line.
template <typename Extra>
std::string big_document(int pages, Extra page_extra, const char* creator) {
  std::string hex_line(72, '0');
  for (std::size_t i = 0; i < hex_line.size(); ++i)
    hex_line[i] = "0123456789abcdef"[(i * 7) % 16];
  hex_line += '\n';
  std::string d = "%!PS-Adobe-3.0\n%%Creator: ";
  d += creator;
  d += "\n%%Pages: (atend)\n%%EndComments\n/picstr 36 string def\n"
       "%%EndProlog\n%%BeginSetup\n%%EndSetup\n";
  for (int n = 1; n <= pages; ++n) {
    d += "%%Page: " + std::to_string(n) + " " + std::to_string(n) + "\n";
    d += "gsave\n";
    d += page_extra(n);
    for (int k = 0; k < 110; ++k) d += hex_line;
    d += "grestore\nshowpage\n";
  }
  d += "%%Trailer\n%%Pages: " + std::to_string(pages) + "\n%%EOF\n";
  return d;
}

std::string plain_page(int) { return ""; }

class TempFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& bytes) {
    return folder_.file("in" + std::to_string(++files_) + ".ps", bytes);
  }
  InputRef map(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    InputRef in = InputBuffer::from_fd(fd);
    close(fd);
    return in;
  }

 private:
  testing_util::TempFolder folder_;
  int files_ = 0;
};

// The text is one range inside the input's bytes, unchanged.
::testing::AssertionResult is_view_into(const Text& t, const InputRef& in) {
  if (!t.present()) return ::testing::AssertionFailure() << "absent";
  if (!t.is_view()) return ::testing::AssertionFailure() << "not one range";
  std::string_view b = in->bytes(), s = t.view();
  if (s.empty() || s.data() < b.data() ||
      s.data() + s.size() > b.data() + b.size())
    return ::testing::AssertionFailure() << "points outside the input";
  return ::testing::AssertionSuccess();
}

// The text is several runs, each inside the input's bytes.
::testing::AssertionResult is_runs_of(const Text& t, const InputRef& in) {
  if (!t.present()) return ::testing::AssertionFailure() << "absent";
  if (t.is_view()) return ::testing::AssertionFailure() << "one range";
  if (t.owned()) return ::testing::AssertionFailure() << "holds bytes of its own";
  std::string_view b = in->bytes();
  bool inside = true;
  t.for_each_run([&](std::string_view s, bool) {
    inside = inside && s.data() >= b.data() && s.data() + s.size() <= b.data() + b.size();
  });
  if (!inside) return ::testing::AssertionFailure() << "points outside the input";
  return ::testing::AssertionSuccess();
}

using NoCopy = TempFiles;

TEST_F(NoCopy, PagesOfAMappedFileAreViewsAndReadingAllocatesLittle) {
  const int kPages = 1000;  // about 8 MB
  std::string bytes = big_document(kPages, plain_page, "bench");
  InputRef in = map(write(bytes));
  ASSERT_TRUE(in->mapped());
  ASSERT_EQ(in->bytes(), bytes);

  SPS_doc doc;
  const char* error = nullptr;
  std::size_t allocated;
  {
    CountAllocations count;
    ASSERT_EQ(read_SPS(in, doc, &error), 1);
    allocated = count.bytes();
  }
  ASSERT_EQ(doc.page_count, kPages);
  for (const Text* t : {&doc.first_line, &doc.prolog, &doc.setup, &doc.trailer})
    EXPECT_TRUE(is_view_into(*t, in));
  for (int i = 0; i < kPages; ++i)
    ASSERT_TRUE(is_view_into(doc.pages[i].text, in)) << "page " << i + 1;
  // The page array and its growth, nothing in proportion to the text.
  EXPECT_LT(allocated, kPages * 4 * sizeof(SPS_page) + 64 * 1024)
      << "of " << bytes.size() << " input bytes";
  free_SPS(doc);
}

TEST_F(NoCopy, ChangedPagesAreRunsOfTheInput) {
  // Page 2 has a CR LF line, page 3 a NUL byte, page 4 a line after leading
  // tabs and form feeds; all other pages are as read.
  auto extra = [](int n) -> std::string {
    switch (n) {
      case 2: return "1 setlinewidth\r\n";
      case 3: return std::string("0 setgray\0\n", 11);
      case 4: return "\t\f\t\f0 0 moveto\n";
      default: return "";
    }
  };
  const int kPages = 200;
  InputRef in = map(write(big_document(kPages, extra, "bench")));
  SPS_doc doc;
  const char* error = nullptr;
  std::size_t allocated;
  {
    CountAllocations count;
    ASSERT_EQ(read_SPS(in, doc, &error), 1);
    allocated = count.bytes();
  }
  ASSERT_EQ(doc.page_count, kPages);
  for (int i = 0; i < kPages; ++i) {
    const Text& t = doc.pages[i].text;
    if (i >= 1 && i <= 3)
      EXPECT_TRUE(is_runs_of(t, in)) << "page " << i + 1;
    else
      EXPECT_TRUE(is_view_into(t, in)) << "page " << i + 1;
  }
  EXPECT_EQ(doc.pages[1].text.str().substr(0, 22), "gsave\n1 setlinewidth\n0");
  EXPECT_EQ(doc.pages[2].text.str().substr(0, 16), "gsave\n0 setgray\n");
  EXPECT_EQ(doc.pages[3].text.str().substr(0, 16), "gsave\n0 0 moveto");
  // The page array and three short lists of runs; nothing in proportion to
  // the text.
  EXPECT_LT(allocated, kPages * 4 * sizeof(SPS_page) + 3 * 512 + 64 * 1024);
  free_SPS(doc);
}

// CR LF line ends everywhere, and a long line with one NUL byte: memory in
// proportion to the pages, not to the bytes.
TEST_F(NoCopy, CRLFDocumentsAndLongLinesWithANulCostWhatCleanOnesCost) {
  std::string bytes = big_document(500, plain_page, "bench");
  std::string crlf;
  for (char c : bytes) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string long_line = "%!PS\n%%Page: 1 1\n" + std::string(8 << 20, 'a') +
                          std::string(1, '\0') + std::string(8 << 20, 'b') +
                          "\n%%Trailer\n";
  for (const std::string* input : {&crlf, &long_line}) {
    InputRef in = map(write(*input));
    SPS_doc doc;
    const char* error = nullptr;
    std::size_t allocated;
    {
      CountAllocations count;
      ASSERT_EQ(read_SPS(in, doc, &error), 1);
      allocated = count.bytes();
    }
    for (const SPS_page& p : doc.pages) ASSERT_TRUE(is_runs_of(p.text, in));
    EXPECT_LT(allocated, doc.pages.size() * (4 * sizeof(SPS_page) + 512) + 64 * 1024);
  }
  // The text as written: CR LF as LF, the NUL dropped.
  InputRef in = InputBuffer::from_string(long_line);
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(in, doc, &error), 1);
  EXPECT_EQ(doc.pages[0].text.str(),
            std::string(8 << 20, 'a') + std::string(8 << 20, 'b') + "\n");
}

TEST_F(NoCopy, TheMergedDocumentKeepsTheViewsOfEveryInput) {
  const int kPages = 300;
  std::string first = write(big_document(kPages, plain_page, "bench"));
  std::string second = write(big_document(kPages / 2, plain_page, "bench"));
  SPS_doc document;
  const char* code = nullptr;
  std::size_t allocated;
  ::testing::internal::CaptureStdout();
  {
    CountAllocations count;
    RunState state;
  read_SPS_files({first, second}, document, &code, state);
    allocated = count.bytes();
  }
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(document.page_count, kPages + kPages / 2);
  ASSERT_EQ(document.sources.size(), 2u);
  const InputRef& a = document.sources[0];
  const InputRef& b = document.sources[1];
  EXPECT_TRUE(a->mapped());
  EXPECT_TRUE(b->mapped());
  EXPECT_TRUE(is_view_into(document.prolog, a));
  EXPECT_TRUE(is_view_into(document.trailer, a));
  for (int i = 0; i < document.page_count; ++i)
    ASSERT_TRUE(is_view_into(document.pages[i].text, i < kPages ? a : b))
        << "page " << i + 1;
  // Pages in order, texts moved.
  EXPECT_EQ(document.pages[kPages].log_page_number, 1);
  EXPECT_EQ(document.pages[kPages - 1].log_page_number, kPages);
  EXPECT_LT(allocated, document.page_count * 8 * sizeof(SPS_page) + 64 * 1024);
  free_SPS(document);
}

// With one input its page vector becomes the document's: the records are
// not copied. (The room reserved from the estimate may exceed the pages by
// half here, where the first pages are the shortest; it is never touched.)
TEST_F(NoCopy, OneInputsPagesAreMovedNotCopied) {
  const int kPages = 40000;
  std::string d = "%!PS\n%%EndProlog\n";
  for (int n = 1; n <= kPages; ++n)
    d += "%%Page: " + std::to_string(n) + " " + std::to_string(n) + "\nx\n";
  d += "%%Trailer\n";
  std::string path = write(d);
  SPS_doc document;
  const char* code = nullptr;
  std::size_t allocated;
  RunState state;
  ::testing::internal::CaptureStdout();
  {
    CountAllocations count;
    read_SPS_files({path}, document, &code, state);
    allocated = count.bytes();
  }
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(document.page_count, kPages);
  EXPECT_EQ(sizeof(SPS_page), 16u);
  EXPECT_LT(allocated, 2 * kPages * sizeof(SPS_page) + 64 * 1024);
  free_SPS(document);
}

TEST_F(NoCopy, APatchCopiesOnlyThePagesItChanges) {
  // The first producer's pages restore and save a state that placing them
  // would break; only the pages that hold the line are patched.
  auto extra = [](int n) -> std::string {
    return n % 50 == 0 ? "SVDoc restore /SVDoc save def\n" : "";
  };
  const int kPages = 200;
  std::string path = write(big_document(kPages, extra, "Windows PSCRIPT"));
  SPS_doc document;
  const char* code = nullptr;
  ::testing::internal::CaptureStdout();
  RunState state;
  read_SPS_files({path}, document, &code, state);
  std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(said.find("Windows 3.11 PSCRIPT"), std::string::npos) << said;
  ASSERT_EQ(document.page_count, kPages);
  for (int i = 0; i < kPages; ++i) {
    const Text& t = document.pages[i].text;
    if ((i + 1) % 50 == 0) {
      // The line is cut out: the runs around it, and its LF of its own.
      EXPECT_TRUE(t.owned()) << "page " << i + 1;
      EXPECT_LE(t.runs()->owned.size(), 1u) << "page " << i + 1;
      EXPECT_EQ(t.str().find("SVDoc"), std::string::npos);
    } else {
      EXPECT_TRUE(is_view_into(t, document.sources[0])) << "page " << i + 1;
    }
  }
  free_SPS(document);
}

TEST(NoCopyPipe, PagesReadFromAPipeAreViewsIntoTheOneBlock) {
  std::string bytes = big_document(5, plain_page, "bench");  // fits a pipe
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  InputRef in = InputBuffer::from_fd(fds[0]);
  close(fds[0]);
  EXPECT_FALSE(in->mapped());
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(in, doc, &error), 1);
  ASSERT_EQ(doc.page_count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(is_view_into(doc.pages[i].text, in));
  free_SPS(doc);
}

}  // namespace
}  // namespace qs
