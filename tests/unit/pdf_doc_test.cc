// PDF inputs: recognition, report lines, page numbers across files, and bad
// inputs: encrypted with the empty password (imposed) or with a real one
// (error), damaged and repaired (one warning, imposed as if whole),
// unreadable (error with the library's reason), without pages.
#include "pdf/pdf_doc.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>
#include <string>
#include <vector>

#include "pdf/pdf_doc_impl.h"
#include "pdf/pdf_sheets.h"
#include "input/readfls.h"
#include "pdf_fixtures.h"
#include "sps/document.h"
#include "test_util.h"

namespace qs {
namespace {

using namespace pdf_testing;
using testing_util::exactly;

// The files are read into the same document one after another, so their pages add up. The result
// holds the report lines and any warnings. GoogleTest allows one capture of stdout at a time, so
// do not call this while another is active.
std::string read_all(PDF_doc& doc, const std::vector<std::string>& paths) {
  ::testing::internal::CaptureStdout();
  for (const std::string& p : paths) doc.read(p, input_of(p));
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// The first side of a one-file book of the document, rendered.
Image first_side(const std::string& path, const TempDir& dir) {
  // The image is returned in memory, and side.pdf is overwritten by the next call with the same
  // directory. So two calls can be compared in one expression. The report is captured by read_all
  // and dropped. Rendering needs pdftoppm, which is why callers check have_renderer first.
  PDF_doc doc;
  read_all(doc, {path});
  sheet_measurements m;
  m.width = 8.5;
  m.height = 11;
  PDF_sheets sheets(doc, settings_of(m, 0, 0, true), 'B');
  sheets.put_side(Stream::kFront, 0, 1);
  const std::string out = dir.path("side.pdf");
  EXPECT_TRUE(write_to(sheets, Stream::kFront, out));
  Image side;
  EXPECT_TRUE(render(out, 1, 30, side));
  return side;
}

// All five bytes "%PDF-" must stand at the very start, in upper case. Nothing after them is
// needed, so a file of just these bytes counts as PDF and fails only when it is read.
TEST(PDFInput, RecognisedByItsFirstBytes) {
  EXPECT_TRUE(is_PDF_input("%PDF-1.7\n"));
  EXPECT_TRUE(is_PDF_input("%PDF-"));
  for (const char* other : {"%PDF", " %PDF-1.4", "%!PS-Adobe-3.0\n", "", "%pdf-1.4"})
    EXPECT_FALSE(is_PDF_input(other)) << other;
}

TEST(PDFInput, ReportsAndNumbersThePagesOfEachFile) {
  TempDir dir;
  const std::string a = make_pdf(dir.path("a.pdf"), pages_of(3));
  const std::string b = make_pdf(dir.path("b.pdf"), pages_of(1));
  PDF_doc doc;
  EXPECT_EQ(read_all(doc, {a, b}),
            "Input file `" + a + "' is a PDF document of 3 pages.\n"
            "Input file `" + b + "' is a PDF document of 1 page.\n");
  ASSERT_EQ(doc.page_count(), 4);
  // The array starts with the answer for index -1, hence want[i + 1]. Numbers begin again at 1
  // with each file: indices 0 to 2 give 1, 2, 3 and index 3, the only page of the second file,
  // gives 1. Indices on either side of the document give NO_PAGE.
  const std::int32_t want[] = {NO_PAGE, 1, 2, 3, 1, NO_PAGE};
  for (int i = -1; i <= 4; ++i) EXPECT_EQ(doc.logical_page_number(i), want[i + 1]) << i;
}

TEST(PDFInput, BytesFromAPipeReadAsAFile) {
  TempDir dir;
  const std::string a = make_pdf(dir.path("a.pdf"), pages_of(2));
  PDF_doc doc;
  ::testing::internal::CaptureStdout();
  // The bytes come from memory, and "-" names no file that could be opened. The name only has to
  // appear in the report as it was given.
  doc.read("-", InputBuffer::from_string(file_bytes(a)));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Input file `-' is a PDF document of 2 pages.\n");
  EXPECT_EQ(doc.page_count(), 2);
}

TEST(PDFInput, EncryptedWithTheEmptyPasswordIsImposed) {
  if (!have_renderer()) GTEST_SKIP() << "pdftoppm missing";
  TempDir dir;
  FixtureOptions locked;
  // With only an owner password the user password stays empty, so the file is encrypted but opens
  // without asking.
  locked.owner_password = "owner";
  const std::string plain = make_pdf(dir.path("plain.pdf"), pages_of(2));
  const std::string open = make_pdf(dir.path("open.pdf"), pages_of(2), locked);
  // This guards the fixture: were the file not encrypted, the comparison below would pass without
  // testing anything.
  ASSERT_NE(file_bytes(open).find("/Encrypt"), std::string::npos);
  PDF_doc doc;
  EXPECT_EQ(read_all(doc, {open}), "Input file `" + open + "' is a PDF document of 2 pages.\n");
  EXPECT_EQ(first_side(open, dir).pixels, first_side(plain, dir).pixels);
}

TEST(PDFInput, EncryptedWithAPasswordEndsTheRun) {
  TempDir dir;
  FixtureOptions locked;
  // A user password that is not empty is needed to open the file at all, unlike the owner password
  // alone in the test above.
  locked.user_password = "secret";
  locked.owner_password = "owner";
  const std::string path = make_pdf(dir.path("locked.pdf"), pages_of(2), locked);
  EXPECT_EXIT(
      {
        PDF_doc doc;
        doc.read("locked.pdf", input_of(path));
      },
      ::testing::ExitedWithCode(1), exactly("Error: PDF file `locked.pdf' is encrypted\n"));
}

// Two kinds of damage that the library repairs: a cross-reference table
// that is not where the file says, and objects that are not where the
// table says.
TEST(PDFInput, RepairedFilesWarnOnceAndAreImposedWhole) {
  if (!have_renderer()) GTEST_SKIP() << "pdftoppm missing";
  TempDir dir;
  const std::string whole = make_pdf(dir.path("whole.pdf"), pages_of(2));
  const std::string bytes = file_bytes(whole);
  const std::size_t startxref = bytes.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  // The file is cut at its last startxref, and a false offset is put there. The objects and the
  // table stay intact but can no longer be found through it.
  const std::string lost_table = bytes.substr(0, startxref) + "startxref\n99999\n%%EOF\n";
  std::string moved = bytes;
  const std::size_t obj = moved.find(" 0 obj");
  // In "\n1 0 obj" the match starts at the space after the 1, so obj - 2 is the line feed before
  // it. This needs a first object number of one digit. The inserted 37 bytes move all that
  // follows, while the recorded offsets keep their old values.
  moved.insert(obj - 2, "\n% a line the table does not know of\n");
  for (const std::string& damaged : {lost_table, moved}) {
    const std::string path = dir.path("d.pdf");
    write_file(path, damaged);
    PDF_doc doc;
    const std::string out = read_all(doc, {path});
    const std::string report = "Input file `" + path + "' is a PDF document of 2 pages.\n";
    ASSERT_EQ(out.substr(0, report.size()), report);
    const std::string warning = out.substr(report.size());
    // rfind with position 0 can match only at the start, so this tests a prefix. The library's own
    // reason follows it and is left open.
    EXPECT_EQ(warning.rfind("Warning: PDF file `" + path + "' is damaged and was repaired: ", 0), 0u)
        << warning;
    // One line feed means one warning, however many problems the library met during the repair.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    // Equal pixels show that the repair lost nothing of what is drawn on this side; the page count
    // alone would not.
    EXPECT_EQ(first_side(path, dir).pixels, first_side(whole, dir).pixels);
  }
}

TEST(PDFInput, UnreadableFilesEndTheRunWithTheLibrarysReason) {
  TempDir dir;
  const std::string whole = file_bytes(make_pdf(dir.path("whole.pdf"), pages_of(2)));
  // The three inputs are a header followed by no objects, the first third of a good file, and the
  // header alone. All would pass is_PDF_input, so the error has to come from reading.
  const std::string cases[] = {
      "%PDF-1.4\nnothing of a PDF here\n",
      whole.substr(0, whole.size() / 3),
      "%PDF-",
  };
  for (const std::string& bad : cases) {
    // The reason is worded by the library, so the pattern asks only that it start with a
    // lower-case letter and go on, and that the message end there.
    EXPECT_EXIT(
        {
          PDF_doc doc;
          doc.read("bad.pdf", InputBuffer::from_string(bad));
        },
        ::testing::ExitedWithCode(1), "^Error: cannot read PDF file `bad.pdf': [a-z].+\n$");
  }
}

TEST(PDFInput, AFileWithoutPagesIsReported) {
  TempDir dir;
  // A readable file with no pages is not an error: the run goes on after the report and a warning,
  // and the document stays empty.
  const std::string path = make_pdf(dir.path("empty.pdf"), {});
  PDF_doc doc;
  EXPECT_EQ(read_all(doc, {path}),
            "Input file `" + path + "' is a PDF document of 0 pages.\n"
            "Warning: input file `" + path + "' contains no pages.\n");
  EXPECT_EQ(doc.page_count(), 0);
}

// A chain of `length` indirect objects of `link`, each holding the next
// under `key`; its first object.
QPDFObjectHandle chain_of(QPDF& pdf, int length, const char* link, const char* key,
                          QPDFObjectHandle end = QPDFObjectHandle::newNull()) {
  // The chain is built from its end backwards, so the object made last is the head that is
  // returned. parse makes a new dictionary on each turn; one shared dictionary would end up
  // pointing to itself. Passing an earlier object as end closes a loop or joins two chains, and
  // length 0 returns end itself.
  QPDFObjectHandle next = end;
  for (int i = 0; i < length; ++i) {
    QPDFObjectHandle h = QPDFObjectHandle::parse(link);
    h.replaceKey(key, next);
    next = pdf.makeIndirectObject(h);
  }
  return next;
}

TEST(PDFInput, CopiesAreWalkedToABoundedDepth) {
  const int most = static_cast<int>(kMaxObjectDepth);
  struct Case {
    const char* name;
    int length;
    const char* link;
    const char* key;
    bool within;
  };
  const Case cases[] = {
      {"as deep as allowed", most, "<< >>", "/Next", true},
      {"one level deeper", most + 1, "<< >>", "/Next", false},
      {"much deeper", 20 * most, "<< >>", "/Next", false},
      // The library copies no /Parent, no other page and no page tree.
      {"through /Parent", 20 * most, "<< >>", "/Parent", true},
      {"through pages", 20 * most, "<< /Type /Page >>", "/Next", true},
      {"through page-tree nodes", 20 * most, "<< /Type /Pages >>", "/Next", true},
  };
  for (const Case& c : cases) {
    QPDF pdf;
    pdf.emptyPDF();
    // Each case starts with an empty set, because objects already in it are not walked again.
    std::set<QPDFObjGen> walked;
    QPDFObjectHandle top = QPDFObjectHandle::newDictionary();
    // The top dictionary is the first level, so a chain of length - 1 makes length levels in all.
    // This puts the first two cases exactly on the limit and one past it.
    top.replaceKey("/First", chain_of(pdf, c.length - 1, c.link, c.key));
    EXPECT_EQ(copy_within_depth(pdf.makeIndirectObject(top), walked), c.within) << c.name;
  }
  // A loop ends the walk; arrays and streams are levels as well.
  QPDF pdf;
  pdf.emptyPDF();
  std::set<QPDFObjGen> walked;
  QPDFObjectHandle a = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  // The last of the ten links points back to a. The walk ends only because it does not enter an
  // object twice.
  a.replaceKey("/Next", chain_of(pdf, 10, "<< >>", "/Next", a));
  EXPECT_TRUE(copy_within_depth(a, walked));
  QPDFObjectHandle nested = QPDFObjectHandle::newArray();
  // Each round wraps the nest in a stream and an array, two levels more. For an even limit that
  // makes 1 + 2 * (most / 2) = most + 1 levels, one too many.
  for (int i = 0; i < most / 2; ++i) {
    QPDFObjectHandle s = pdf.newStream(std::string());
    s.getDict().replaceKey("/In", nested);
    nested = QPDFObjectHandle::newArray({s});
  }
  walked.clear();
  EXPECT_FALSE(copy_within_depth(pdf.makeIndirectObject(nested), walked));
  // What was walked for an output is not walked again: the library copies
  // it once.
  walked.clear();
  QPDFObjectHandle first = chain_of(pdf, most - 10, "<< >>", "/Next");
  EXPECT_TRUE(copy_within_depth(first, walked));
  // Together the two chains have 2 * most - 20 levels, beyond the limit. The walk passes because
  // it stops at first, which the call before left in the set.
  EXPECT_TRUE(copy_within_depth(chain_of(pdf, most - 10, "<< >>", "/Next", first), walked));
  walked.clear();
  // The same shape fails once the set is empty, which shows that the pass above came from the set
  // and not from the lengths.
  EXPECT_FALSE(copy_within_depth(chain_of(pdf, most - 10, "<< >>", "/Next", first), walked));
}

}  // namespace
}  // namespace qs
