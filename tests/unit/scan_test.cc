// The scanning paths: SSE2 and AVX2 give what the portable loop gives, on
// random bytes rich in the bytes that matter and on every block boundary.
#include "sps/scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qs {
namespace {

// The paths this processor has, the portable one first.
std::vector<ScanPath> paths() {
  std::vector<ScanPath> p;
  for (ScanPath s : {ScanPath::kPortable, ScanPath::kSSE2, ScanPath::kAVX2})
    if (scan_path_available(s)) p.push_back(s);
  return p;
}

const char* name(ScanPath p) {
  switch (p) {
    case ScanPath::kPortable: return "portable";
    case ScanPath::kSSE2: return "sse2";
    case ScanPath::kAVX2: return "avx2";
  }
  return "?";
}

// Restores the path chosen at start-up.
struct PathGuard {
  ScanPath saved = scan_path();
  ~PathGuard() { select_scan_path(saved); }
};

struct Results {
  std::vector<PlainRun> plain;       // from every position
  std::vector<LineScan> line;        // from every position
  std::vector<std::size_t> edits;    // from every position to the end, and
                                     // to every end from the start
  std::string filtered;              // of every suffix, joined
  bool operator==(const Results& o) const {
    if (plain.size() != o.plain.size()) return false;
    for (std::size_t i = 0; i < plain.size(); ++i)
      if (plain[i].stop != o.plain[i].stop || plain[i].edits != o.plain[i].edits ||
          line[i].end != o.line[i].end || line[i].edits != o.line[i].edits)
        return false;
    return edits == o.edits && filtered == o.filtered;
  }
};

Results results_of(const std::string& s) {
  Results r;
  const char* b = s.data();
  for (std::size_t from = 0; from <= s.size(); ++from) {
    r.plain.push_back(scan_plain(b, s.size(), from));
    r.line.push_back(scan_line(b, s.size(), from));
    r.edits.push_back(next_edit(b, from, s.size()));
    r.edits.push_back(next_edit(b, 0, from));
    std::string out(s.size() - from + kFilterSlack, '?');
    out.resize(filter_copy(b + from, s.size() - from, &out[0]));
    r.filtered += out;
    r.filtered += '|';
  }
  return r;
}

// One byte in `one_in` from the alphabet, the others plain.
std::string random_bytes(std::mt19937& rng, std::size_t n, int one_in) {
  // Mostly the bytes that end lines, start DSC lines, are stripped or
  // dropped, and bytes from 0x80 up (negative as signed chars).
  static const char kAlphabet[] = "\n\n\n\r\r%%\0\t\x04\x1f\x20\x7f\x80\xff" "abc";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<int> plain(0, one_in - 1);
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += plain(rng) == 0 ? kAlphabet[pick(rng)] : 'x';
  return s;
}

// Dense bytes that matter in every block, and sparse ones that leave whole
// blocks plain between blocks with edits and lines that need attention.
TEST(Scan, PathsAgreeOnRandomBytes) {
  PathGuard guard;
  std::mt19937 rng(17);
  for (auto [one_in, longest] : {std::pair{4, 200}, std::pair{40, 400}}) {
    for (int round = 0; round < 300; ++round) {
      std::string s = random_bytes(rng, rng() % longest, one_in);
      select_scan_path(ScanPath::kPortable);
      Results expected = results_of(s);
      for (ScanPath p : paths()) {
        ASSERT_TRUE(select_scan_path(p));
        ASSERT_TRUE(results_of(s) == expected)
            << name(p) << " on round " << round << ", one byte in " << one_in;
      }
    }
  }
}

// Each pattern that matters at every position around the block boundaries
// of 16, 32 and 64 bytes, in otherwise plain text.
TEST(Scan, BlockBoundaries) {
  PathGuard guard;
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    bool stops;         // a line that needs attention starts at its 2nd byte
    std::size_t edits;  // edits before the stop, or in all
    std::size_t first;  // the first edit in the pattern, or npos
    std::string kept;   // what filter_copy keeps of the pattern
  } kinds[] = {
      {"\n%"s, true, 0, std::string::npos, "\n%"s},
      {"\n\t"s, true, 0, std::string::npos, "\n\t"s},
      {"\n\0"s, true, 0, 1, "\n"s},
      {"\r\n"s, false, 1, 0, "\n"s},
      {"\0"s, false, 1, 0, ""s},
      {"\n\r"s, false, 0, std::string::npos, "\n\r"s},
      {"\r\0\n"s, false, 1, 1, "\r\n"s},
      {"%\t\x1f"s, false, 0, std::string::npos, "%\t\x1f"s},
      {"\n\x80"s, false, 0, std::string::npos, "\n\x80"s},
  };
  for (ScanPath p : paths()) {
    ASSERT_TRUE(select_scan_path(p));
    for (const auto& k : kinds) {
      for (std::size_t at = 1; at < 140; ++at) {
        std::string s(at, 'x');
        s += k.bytes;
        s += std::string(150, 'y');
        PlainRun r = scan_plain(s.data(), s.size(), 0);
        ASSERT_EQ(r.stop, k.stops ? at + 1 : s.size()) << name(p) << " at " << at;
        ASSERT_EQ(r.edits, k.edits) << name(p) << " at " << at;
        ASSERT_EQ(next_edit(s.data(), 0, s.size()),
                  k.first == std::string::npos ? s.size() : at + k.first)
            << name(p) << " at " << at;
        std::string out(s.size() + kFilterSlack, '?');
        out.resize(filter_copy(s.data(), s.size(), &out[0]));
        ASSERT_EQ(out, std::string(at, 'x') + k.kept + std::string(150, 'y'))
            << name(p) << " at " << at;
      }
    }
  }
}

// A CR at the end of the bytes given has no LF after it: it stays.
TEST(Scan, TheEndOfTheRangeEndsTheLookAhead) {
  PathGuard guard;
  for (ScanPath p : paths()) {
    ASSERT_TRUE(select_scan_path(p));
    for (std::size_t n = 1; n < 100; ++n) {
      std::string s(n - 1, 'x');
      s += "\r\n";
      EXPECT_EQ(next_edit(s.data(), 0, n), n) << name(p) << " " << n;
      EXPECT_EQ(next_edit(s.data(), 0, n + 1), n - 1) << name(p) << " " << n;
      std::string out(n + kFilterSlack, '?');
      out.resize(filter_copy(s.data(), n, &out[0]));
      EXPECT_EQ(out, s.substr(0, n)) << name(p) << " " << n;
      EXPECT_EQ(scan_plain(s.data(), n, 0).edits, 0u) << name(p) << " " << n;
    }
  }
}

}  // namespace
}  // namespace qs
