// The document parser: the pieces of a document for each shape of input,
// nested documents, page labels, and the lookups by physical page index.
#include "sps/document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qs {
namespace {

using namespace std::string_literals;
using Piece = std::optional<std::string>;  // nullopt: absent
// Absent is a different result from "", which stands for a text that is there but holds no bytes,
// as with a %%Trailer that is the last line. The tables below depend on the difference.
const Piece kAbsent = std::nullopt;

// Asks present() and not empty(), because empty() is true of an absent text too and would merge
// the two results.
Piece piece(const Text& t) {
  if (!t.present()) return std::nullopt;
  // Copies the bytes, so the result stays valid after the document and its input are gone.
  return std::string(t.str());
}

// A snapshot of a document in strings of its own. The pages keep document order, and the number
// beside a page is the one read from its label, not its position.
struct Pieces {
  Piece first_line, prolog, setup;
  std::vector<std::pair<std::int32_t, Piece>> pages;
  Piece trailer;
  // Comparing optionals keeps absent and empty apart: nullopt is unequal to a present "".
  bool operator==(const Pieces& o) const {
    return first_line == o.first_line && prolog == o.prolog &&
           setup == o.setup && pages == o.pages && trailer == o.trailer;
  }
};

// Piece is an alias for a std type, so argument-dependent lookup does not search this namespace.
// The operator for Pieces finds this one by ordinary lookup and therefore has to come after it.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return p ? os << '"' << *p << '"' : os << "absent";
}
// GoogleTest prints both sides of a failed EXPECT_EQ with this, so the message shows the texts by
// name.
std::ostream& operator<<(std::ostream& os, const Pieces& p) {
  os << "{first_line " << p.first_line << ", prolog " << p.prolog
     << ", setup " << p.setup << ", pages [";
  for (const auto& [n, t] : p.pages) os << n << ": " << t << "; ";
  return os << "], trailer " << p.trailer << "}";
}

// Takes the snapshot and also checks that page_count agrees with the page vector, so each test
// that goes through here gets that check as well.
Pieces pieces_of(const SPS_doc& d) {
  Pieces p{piece(d.first_line), piece(d.prolog), piece(d.setup), {},
           piece(d.trailer)};
  // The check does not stop the function. The loop below walks the vector and not the count, so a
  // mismatch is reported without reading past the end.
  EXPECT_EQ(static_cast<std::size_t>(d.page_count), d.pages.size());
  for (const SPS_page& pg : d.pages)
    p.pages.emplace_back(pg.log_page_number, piece(pg.text));
  return p;
}

// The outcome of one read: the return value, the error pointer as read_SPS left it, and the
// snapshot.
struct Read {
  int ok;
  const char* error;
  Pieces pieces;
};

// Parses in a document of its own, so no case can see what an earlier one left. The pieces are
// taken after a failed read too, which is how the tests look at what such a read holds.
Read read_string(const std::string& input) {
  SPS_doc doc;
  // Starts as null, so a later non-null value can only come from read_SPS.
  const char* error = nullptr;
  int ok = read_SPS(InputBuffer::from_string(input), doc, &error);
  return {ok, error, pieces_of(doc)};
}

// Only the first of these lines becomes first_line. The other two start the prolog, %%Pages
// included, since that line is dropped from the trailer alone.
const std::string kHead = "%!PS-Adobe-3.0\n%%Creator: x\n%%Pages: 2\n";

// Nesting decides whether a DSC line counts. With two %%BeginDocument lines open in a page,
// %%Page: 5 5 is text; the first %%EndDocument closes only the inner document, so the %%Trailer
// after it is text too; after the second, %%Page: 2 2 starts a page again. In the prolog and the
// setup no nesting is tracked, and there %%EndProlog or %%Page takes effect even after a
// %%BeginDocument.
TEST(ReadSPS, PiecesForEachShapeOfInput) {
  const struct {
    const char* what;
    // A std::string and not a char pointer, because the last case has a NUL byte inside and a
    // pointer would end the input there.
    std::string input;
    // Texts are what remains after lines are dropped or changed: a trailer of t1, %%Pages: 3, t2,
    // two more %%Pages lines and t3 is expected as "t1\nt2\nt3", with no LF added at the end.
    Pieces expected;
  } cases[] = {
      {"complete document",
       kHead + "/p 1 def\n%%EndProlog\n%%BeginSetup\nx\n%%EndSetup\n"
               "%%Page: 1 1\na\n%%Page: 2 2\nb\n%%Trailer\nend\n%%EOF\n",
       {"%!PS-Adobe-3.0\n", "%%Creator: x\n%%Pages: 2\n/p 1 def\n",
        "%%BeginSetup\nx\n%%EndSetup\n",
        {{1, "a\n"s}, {2, "b\n"s}},
        "end\n%%EOF\n"s}},
      {"no %%EndProlog: prolog to the first page, setup absent",
       "%!PS\nprolog\n%%Page: 1 1\na\n%%Trailer\n",
       {"%!PS\n", "prolog\n", kAbsent, {{1, "a\n"s}}, ""s}},
      {"no %%EndProlog, no pages: prolog to the trailer",
       "%!PS\nprolog\n%%Trailer\nt\n",
       {"%!PS\n", "prolog\n", kAbsent, {}, "t\n"s}},
      {"no pages: setup runs to the trailer",
       "%!PS\np\n%%EndProlog\ns\n%%Trailer\nt\n",
       {"%!PS\n", "p\n", "s\n", {}, "t\n"s}},
      {"no pages, no trailer: setup runs to the end",
       "%!PS\np\n%%EndProlog\ns\n%%EOF\n",
       {"%!PS\n", "p\n", "s\n%%EOF\n", {}, kAbsent}},
      {"%%EndProlog right before the first page: setup absent",
       "%!PS\np\n%%EndProlog\n%%Page: 1 1\na\n",
       {"%!PS\n", "p\n", kAbsent, {{1, "a\n"s}}, kAbsent}},
      {"no trailer: the last page runs to the end",
       "%!PS\n%%EndProlog\n%%Page: 1 1\na\n%%EOF\n",
       {"%!PS\n", kAbsent, kAbsent, {{1, "a\n%%EOF\n"s}}, kAbsent}},
      {"%%Trailer as the last line: empty, present trailer",
       "%!PS\n%%EndProlog\n%%Page: 1 1\na\n%%Trailer\n",
       {"%!PS\n", kAbsent, kAbsent, {{1, "a\n"s}}, ""s}},
      {"%%Trailer without LF as the last line",
       "%!PS\n%%Page: 1 1\na\n%%Trailer",
       {"%!PS\n", kAbsent, kAbsent, {{1, "a\n"s}}, ""s}},
      {"%%Pages lines leave the trailer, not the prolog",
       "%!PS\n%%Pages: (atend)\n%%EndProlog\n%%Page: 1 1\na\n"
       "%%Trailer\n%%Pages: 12\n%%EOF\n%%Pages\n",
       {"%!PS\n", "%%Pages: (atend)\n", kAbsent, {{1, "a\n"s}}, "%%EOF\n"s}},
      {"%%Pages lines between trailer lines",
       "%%Page: 1 1\n%%Trailer\nt1\n%%Pages: 3\nt2\n%%Pages: 3\n%%Pages: 3\nt3",
       {kAbsent, kAbsent, kAbsent, {{1, kAbsent}}, "t1\nt2\nt3"s}},
      {"in the trailer only %%Pages is special",
       "%!PS\n%%Page: 1 1\na\n%%Trailer\n%%Page: 9 9\n%%Trailer\n"
       "%%EndProlog\n%%BeginDocument\n",
       {"%!PS\n", kAbsent, kAbsent, {{1, "a\n"s}},
        "%%Page: 9 9\n%%Trailer\n%%EndProlog\n%%BeginDocument\n"s}},
      {"first line without %!: it starts the prolog",
       "\x1b%-12345X@PJL\n%!PS\n%%EndProlog\n%%Page: 1 1\na\n",
       {kAbsent, "%-12345X@PJL\n%!PS\n", kAbsent, {{1, "a\n"s}}, kAbsent}},
      {"byte order mark: no first line",
       "\xef\xbb\xbf%!PS\n%%EndProlog\n",
       {kAbsent, "\xef\xbb\xbf%!PS\n", kAbsent, {}, kAbsent}},
      {"Ctrl-D before %!: the first line",
       "\x04%!PS-Adobe-3.0\n%%EndProlog\n",
       {"%!PS-Adobe-3.0\n", kAbsent, kAbsent, {}, kAbsent}},
      {"first line only, without LF", "%!", {"%!"s, kAbsent, kAbsent, {}, kAbsent}},
      {"empty input", "", {kAbsent, kAbsent, kAbsent, {}, kAbsent}},
      {"control bytes only", "\x04\x04", {kAbsent, kAbsent, kAbsent, {}, kAbsent}},
      {"first line a page line",
       "%%Page: 4 1\na\n",
       {kAbsent, kAbsent, kAbsent, {{4, "a\n"s}}, kAbsent}},
      {"a page line right after another: absent text",
       "%!PS\n%%Page: 1 1\n%%Page: 2 2\nb\n%%Page: 3 3\n%%Trailer\n",
       {"%!PS\n", kAbsent, kAbsent, {{1, kAbsent}, {2, "b\n"s}, {3, kAbsent}}, ""s}},
      {"second %%EndProlog is setup text",
       "%!PS\n%%EndProlog\n%%EndProlog\ns\n%%Page: 1 1\n",
       {"%!PS\n", kAbsent, "%%EndProlog\ns\n", {{1, kAbsent}}, kAbsent}},
      {"nested document in the prolog is plain text",
       "%!PS\n%%BeginDocument: a.eps\n%%EndProlog\n%%EndDocument\n"
       "%%Page: 1 1\n",
       {"%!PS\n", "%%BeginDocument: a.eps\n", "%%EndDocument\n", {{1, kAbsent}},
        kAbsent}},
      {"nested document in the setup is plain text",
       "%!PS\n%%EndProlog\n%%BeginDocument: a.eps\n%%Page: 1 1\nx\n",
       {"%!PS\n", kAbsent, "%%BeginDocument: a.eps\n", {{1, "x\n"s}}, kAbsent}},
      {"nested document keeps its DSC lines in the page",
       "%!PS\n%%Page: 1 1\na\n%%BeginDocument: a.eps\n%%Page: 1 1\n"
       "%%Trailer\n%%Pages: 1\n%%EndProlog\n%%EndDocument\nb\n%%Page: 2 2\n"
       "c\n%%Trailer\n",
       {"%!PS\n", kAbsent, kAbsent,
        {{1, "a\n%%BeginDocument: a.eps\n%%Page: 1 1\n%%Trailer\n%%Pages: 1\n"
             "%%EndProlog\n%%EndDocument\nb\n"s},
         {2, "c\n"s}},
        ""s}},
      {"nested documents inside nested documents",
       "%%Page: 1 1\n%%BeginDocument\n%%BeginDocument\n%%Page: 5 5\n"
       "%%EndDocument\n%%Trailer\n%%EndDocument\n%%Page: 2 2\n",
       {kAbsent, kAbsent, kAbsent,
        {{1, "%%BeginDocument\n%%BeginDocument\n%%Page: 5 5\n%%EndDocument\n"
             "%%Trailer\n%%EndDocument\n"s},
         {2, kAbsent}},
        kAbsent}},
      {"%%EndDocument outside a nested document is page text",
       "%%Page: 1 1\n%%EndDocument\n%%EndDocument\n%%Page: 2 2\n",
       {kAbsent, kAbsent, kAbsent,
        {{1, "%%EndDocument\n%%EndDocument\n"s}, {2, kAbsent}}, kAbsent}},
      {"changed lines: CR LF, NUL bytes, leading control bytes",
       "%!PS\r\n\x04p\r\n\t%%EndProlog\r\ns\0s\n%%Page: 3 3\r\n\ta\nb\r\n"
       "\f%%Trailer\r\nt\r\n"s,
       {"%!PS\n", "p\n", "ss\n", {{3, "a\nb\n"s}}, "t\n"s}},
  };
  for (const auto& c : cases) {
    Read r = read_string(c.input);
    EXPECT_EQ(r.ok, 1) << c.what;
    EXPECT_EQ(r.pieces, c.expected) << c.what;
  }
}

// A read that ends with a nested document open returns 0 but keeps the pieces found so far. With
// two opened and one closed, one level is left, so the read fails and page 1 still holds all three
// lines. In the first case the %%Trailer lies inside the nested document, so it is page text and
// the trailer stays absent.
TEST(ReadSPS, EndOfFileInsideNestedDocument) {
  const struct {
    const char* what;
    std::string input;
    Pieces held;
  } cases[] = {
      {"unclosed in the last page",
       "%!PS\np\n%%EndProlog\n%%Page: 1 1\na\n%%Page: 2 2\nb\n"
       "%%BeginDocument: x.eps\nc\n%%Trailer\n%%EOF\n",
       {"%!PS\n", "p\n", kAbsent,
        {{1, "a\n"s},
         {2, "b\n%%BeginDocument: x.eps\nc\n%%Trailer\n%%EOF\n"s}},
        kAbsent}},
      {"two opened, one closed",
       "%%Page: 1 1\n%%BeginDocument\n%%BeginDocument\n%%EndDocument\n",
       {kAbsent, kAbsent, kAbsent,
        {{1, "%%BeginDocument\n%%BeginDocument\n%%EndDocument\n"s}},
        kAbsent}},
      {"unclosed as the last line",
       "%%Page: 1 1\n%%BeginDocument",
       {kAbsent, kAbsent, kAbsent, {{1, "%%BeginDocument"s}}, kAbsent}},
  };
  for (const auto& c : cases) {
    Read r = read_string(c.input);
    EXPECT_EQ(r.ok, 0) << c.what;
    // EXPECT_STREQ compares the characters and also accepts a null pointer, so an error that was
    // never set is reported as a plain mismatch.
    EXPECT_STREQ(r.error, "end of file inside nested document") << c.what;
    EXPECT_EQ(r.pieces, c.held) << c.what;
  }
}

// Depth is bounded only by the input, so the parser must not use call stack for each level. The
// body is 1000000 lines of 16 bytes and as many of 14, 30000000 bytes in all.
TEST(ReadSPS, MillionLevelsOfNesting) {
  constexpr int kDepth = 1000000;
  std::string open, close;
  for (int i = 0; i < kDepth; ++i) open += "%%BeginDocument\n";
  for (int i = 0; i < kDepth; ++i) close += "%%EndDocument\n";
  const std::string body = open + close;

  SPS_doc doc;
  const char* error = nullptr;
  // The closing lines bring the depth back to zero, which is why the %%Page: 2 2 that follows
  // starts a second page and does not join the first.
  ASSERT_EQ(read_SPS(InputBuffer::from_string("%%Page: 1 1\n" + body +
                                              "%%Page: 2 2\nx\n"),
                     doc, &error),
            1);
  // Fatal, because the next lines index both pages.
  ASSERT_EQ(doc.page_count, 2);
  EXPECT_EQ(doc.pages[0].text.str(), body);
  EXPECT_EQ(doc.pages[1].text.str(), "x\n");

  // One %%EndDocument short.
  const std::string unclosed =
      "%%Page: 1 1\n" + open + close.substr(sizeof("%%EndDocument"));
  // sizeof counts the terminating NUL, so it gives 13 + 1 = 14, the length of the line with its
  // LF. The substr thus drops exactly one closing line and leaves one level open at the end.
  EXPECT_EQ(read_SPS(InputBuffer::from_string(unclosed), doc, &error), 0);
  EXPECT_STREQ(error, "end of file inside nested document");
  // The same record held two pages before, so a count of 1 shows that the failed read replaced
  // them and kept its own page.
  EXPECT_EQ(doc.page_count, 1);
}

// The number is found by passing over one byte after "%%Page", then blanks and double quotes, then
// reading at most one sign and the digits right behind it. Without digits there the result is 1,
// and the second field is not used instead: "ii 2" gives 1, not 2. Values beyond 32 bits stop at
// the nearer limit.
TEST(PageLabel, NumberFromTheLabel) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // A label of 1073741824 gives NO_PAGE itself, so that number can also come from a real page. At
  // the lower end -2147483648 is the limit and is kept, while -2147483649 is brought up to it.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"%%Page: 1 1\n", 1},
      {"%%Page: 12 14\n", 12},
      {"%%Page: -3 1\n", -3},
      {"%%Page: +4 1\n", 4},
      {"%%Page: \"7\" 2\n", 7},
      {"%%Page: \" \t\"\"8\" 2\n", 8},
      {"%%Page:\t\v\f\r 9\n", 9},
      {"%%Page: 5a 3\n", 5},
      {"%%Page: 0007 1\n", 7},
      {"%%Page: 0 1\n", 0},
      {"%%Page: ii 2\n", 1},
      {"%%Page: (7) 9\n", 1},
      {"%%Page: ? 1\n", 1},
      {"%%Page: - 5\n", 1},
      {"%%Page: -\"5\"\n", 1},
      {"%%Page: +-5\n", 1},
      {"%%Page:3 3\n", 3},
      {"%%Page 6 6\n", 6},
      {"%%Pagex6 6\n", 6},  // the byte after "%%Page" is passed over
      {"%%Page:-2\n", -2},
      {"%%Page:\n", 1},
      {"%%Page\n", 1},
      {"%%Page", 1},
      {"%%Page: 1073741824 1\n", NO_PAGE},
      {"%%Page: 2147483647 1\n", kMax},
      {"%%Page: 2147483648 1\n", kMax},
      {"%%Page: 99999999999999999999999999 1\n", kMax},
      {"%%Page: 000000000000000000000000042 1\n", 42},
      {"%%Page: -2147483647 1\n", -2147483647},
      {"%%Page: -2147483648 1\n", kMin},
      {"%%Page: -2147483649 1\n", kMin},
      {"%%Page: -99999999999999999999999999 1\n", kMin},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(page_label_number(line), expected) << line;

  // The same through the parser, which reads the label of each page.
  Read r = read_string("%%Page: ii 1\n%%Page: -7 2\n%%Page: 4294967296 3\n");
  // Fatal, since the three entries are indexed next.
  ASSERT_EQ(r.pieces.pages.size(), 3u);
  EXPECT_EQ(r.pieces.pages[0].first, 1);
  EXPECT_EQ(r.pieces.pages[1].first, -7);
  // 4294967296 is 2 to the power 32; cut to 32 bits it would be 0, so this tells limiting from
  // wrapping.
  EXPECT_EQ(r.pieces.pages[2].first, kMax);
}

// Both trailers are empty, and only present() shows whether there was a %%Trailer line.
TEST(ReadSPS, AbsentAndEmptyTrailerDiffer) {
  SPS_doc with, without;
  const char* error = nullptr;
  read_SPS(InputBuffer::from_string("%%Page: 1 1\n%%Trailer\n"), with, &error);
  read_SPS(InputBuffer::from_string("%%Page: 1 1\n"), without, &error);
  EXPECT_TRUE(with.trailer.present());
  EXPECT_TRUE(with.trailer.empty());
  EXPECT_FALSE(without.trailer.present());
  EXPECT_TRUE(without.trailer.empty());
}

// Pages 1 to 64 have one letter and an LF; page 65 has 4999 letters and an LF, the 5000 bytes
// expected at the end.
TEST(ReadSPS, ManyPagesAndLongPages) {
  std::string input = "%!PS\n";
  for (int i = 1; i <= 65; ++i)
    input += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n" +
             std::string(static_cast<std::size_t>(i == 65 ? 4999 : 1), 'p') + "\n";
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(InputBuffer::from_string(input), doc, &error), 1);
  ASSERT_EQ(doc.page_count, 65);
  EXPECT_EQ(doc.pages.size(), 65u);
  // Index i is the place from 0, while the labels were written from 1.
  for (int i = 0; i < 65; ++i) EXPECT_EQ(doc.pages[i].log_page_number, i + 1);
  EXPECT_EQ(doc.pages[64].text.size(), 5000u);
}

// A fresh read owes nothing to the previous one, in the same record or not.
TEST(ReadSPS, EachReadStartsAfresh) {
  // The first read fills all five kinds of piece, so anything carried over would show after the
  // second.
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(InputBuffer::from_string(
                         "%!PS\np\n%%EndProlog\ns\n%%Page: 1 1\na\n%%Trailer\nt\n"),
                     doc, &error),
            1);
  ASSERT_EQ(doc.page_count, 1);
  // "q" does not begin with %!, so it is prolog and there is no first line. With no page or
  // trailer, the setup runs to the end.
  ASSERT_EQ(read_SPS(InputBuffer::from_string("q\n%%EndProlog\nr\n"), doc, &error), 1);
  // The parentheses keep the commas inside the braces from being taken as separators of macro
  // arguments.
  EXPECT_EQ(pieces_of(doc), (Pieces{kAbsent, "q\n"s, "r\n"s, {}, kAbsent}));

  // A failed read leaves no error behind for the next one.
  EXPECT_EQ(read_SPS(InputBuffer::from_string("%%Page: 1 1\n%%BeginDocument\n"),
                     doc, &error),
            0);
  SPS_doc other;
  const char* none = nullptr;
  EXPECT_EQ(read_SPS(InputBuffer::from_string("%%Page: 1 1\n"), other, &none), 1);
  // A read that succeeds leaves the caller's pointer as it was, here null.
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(other.page_count, 1);
}

// Freeing puts a document back in the state of one never read, so a second call, or a call on a
// fresh record, finds nothing to release.
TEST(FreeSPS, ReleasesEverythingAndIsSafeTwice) {
  SPS_doc doc;
  const char* error = nullptr;
  read_SPS(InputBuffer::from_string(
               "%!PS\np\n%%EndProlog\ns\n%%Page: 1 1\na\n%%Trailer\nt\n"),
           doc, &error);
  free_SPS(doc);
  const Pieces empty{kAbsent, kAbsent, kAbsent, {}, kAbsent};
  EXPECT_EQ(pieces_of(doc), empty);
  EXPECT_EQ(doc.page_count, 0);
  // The sources keep the input alive; once they are gone this document no longer holds its bytes.
  EXPECT_TRUE(doc.sources.empty());
  free_SPS(doc);
  EXPECT_EQ(pieces_of(doc), empty);
  SPS_doc never_read;
  free_SPS(never_read);
  EXPECT_EQ(pieces_of(never_read), empty);
}

// Lookups go by the page's place from 0, not by its label: index 0 gives the page labelled 7.
TEST(PageLookup, InsideAndOutsideTheDocument) {
  SPS_doc doc;
  const char* error = nullptr;
  read_SPS(InputBuffer::from_string(
               "%%Page: 7 1\n%%Page: 1073741824 2\nb\n%%Page: -1 3\nc\n"),
           doc, &error);
  ASSERT_EQ(doc.page_count, 3);
  // A page without lines: its own absent text.
  EXPECT_EQ(&page_text_of(doc, 0), &doc.pages[0].text);
  // An existing page without lines is absent, whereas an index outside the document gives a text
  // that is present and empty, as checked below.
  EXPECT_FALSE(page_text_of(doc, 0).present());
  EXPECT_EQ(page_text_of(doc, 1).str(), "b\n");
  EXPECT_EQ(page_text_of(doc, 2).str(), "c\n");
  EXPECT_EQ(logical_page_number(doc, 0), 7);
  // This page exists although its number equals NO_PAGE, so the number alone does not prove that
  // an index is outside.
  EXPECT_EQ(logical_page_number(doc, 1), NO_PAGE);
  EXPECT_EQ(logical_page_number(doc, 2), -1);
  // 3 is the first index past the end. 1 << 40 has only zeros in its low 32 bits, so an index cut
  // to 32 bits would wrongly find page 0.
  for (std::int64_t outside : {std::int64_t{-1}, std::int64_t{3}, std::int64_t{-4},
                               std::int64_t{1} << 40}) {
    const Text& t = page_text_of(doc, outside);
    EXPECT_TRUE(t.present()) << outside;
    EXPECT_EQ(t.str(), "") << outside;
    EXPECT_EQ(logical_page_number(doc, outside), 1073741824) << outside;
  }
  // Without pages, index 0 is already outside.
  SPS_doc empty;
  EXPECT_EQ(page_text_of(empty, 0).str(), "");
  EXPECT_EQ(logical_page_number(empty, 0), NO_PAGE);
}

// Texts the reader leaves unchanged point into the input; a text with a
// changed line is runs of the input, and the input outlives the document.
TEST(ReadSPS, UnchangedTextsAreViewsIntoTheInput) {
  InputRef in = InputBuffer::from_string(
      "%!PS\nprolog\n%%EndProlog\n%%Page: 1 1\n" + std::string(1 << 20, 'x') +
      "\nmore\n%%Page: 2 2\nline\r\nx\n%%Page: 3 3\n\tstripped\n%%Trailer\nt\n");
  SPS_doc doc;
  const char* error = nullptr;
  ASSERT_EQ(read_SPS(in, doc, &error), 1);
  ASSERT_EQ(doc.page_count, 3);
  // Page 3 is in this list although its leading tab is dropped: what is left is still one unbroken
  // stretch of the input. Page 2 loses a CR from its middle and so cannot be a single view.
  for (const Text* t : {&doc.first_line, &doc.prolog, &doc.pages[0].text,
                        &doc.pages[2].text, &doc.trailer}) {
    EXPECT_TRUE(t->is_view());
    EXPECT_TRUE(in->contains(t->view().data()));
  }
  EXPECT_FALSE(doc.pages[1].text.is_view());
  // Neither a view nor owned: the text is held as runs, and the loop below checks that they all
  // start inside the input.
  EXPECT_FALSE(doc.pages[1].text.owned());
  doc.pages[1].text.for_each_run([&](std::string_view b, bool) {
    EXPECT_TRUE(in->contains(b.data()));
  });
  EXPECT_EQ(doc.pages[1].text.str(), "line\nx\n");
  EXPECT_EQ(doc.pages[2].text.str(), "stripped\n");
  ASSERT_EQ(doc.sources.size(), 1u);
  EXPECT_EQ(doc.sources[0], in);

  in.reset();  // the document keeps the bytes alive
  // The 6 bytes after the long line are its LF and the five of "more\n".
  EXPECT_EQ(doc.pages[0].text.size(), (1u << 20) + 6);
  EXPECT_EQ(doc.trailer.str(), "t\n");
}

}  // namespace
}  // namespace qs
