#include "sps/text.h"

#include <algorithm>
#include <utility>

#include "sps/scan.h"

namespace qs {

namespace {

constexpr const char kNoBytes[] = "";

// Lines with at most one edit in this many bytes are cut around their edits
// into ranges as read, which the output writes from where they stand; more
// edits make a filtered range, copied once without its edits.
constexpr std::size_t kSparseEdits = 4096;
// A range as read, shorter than this, joins a filtered run that follows it.
constexpr std::size_t kShortRange = 4096;
// Unedited lines at the end of a filtered run go into a run of their own
// once there are this many bytes of them.
constexpr std::size_t kCleanTail = 64 << 10;
// Filtered runs are searched in blocks of this size.
constexpr std::size_t kSearchBlock = 64 << 10;

// The input length of the first `k` bytes that a filtered range gives: the
// cut falls right after the k-th byte kept, so that the dropped bytes after
// it stay with the bytes they are dropped for.
std::size_t filtered_cut(const char* data, std::size_t size, std::size_t k) {
  std::size_t i = 0, kept = 0;
  while (kept < k) {
    std::size_t e = next_edit(data, i, size);
    if (kept + (e - i) >= k) return i + (k - kept);
    kept += e - i;
    i = e + 1;
  }
  return i;
}

// Splits `run` at byte `k` of what it gives.
std::pair<TextRun, TextRun> split(const TextRun& run, std::size_t k) {
  std::size_t cut = run.filtered ? filtered_cut(run.data, run.size, k) : k;
  TextRun left = run, right = run;
  left.size = cut;
  left.out_size = k;
  right.size = run.size - cut;
  right.out_size = run.out_size - k;
  if (run.data != nullptr)
    right.data = run.data + cut;
  else
    right.at = run.at + cut;
  return {left, right};
}

// Calls f(bytes, offset) with what the runs give, in blocks, starting with
// the run that holds byte `from`; stops when f returns true.
template <typename F>
void for_each_block(const TextRuns& r, std::size_t from, F f) {
  std::string block;
  std::size_t offset = 0;
  for (const TextRun& run : r.runs) {
    if (offset + run.out_size <= from) {
      offset += run.out_size;
      continue;
    }
    if (run.data == nullptr) {
      if (f(std::string_view(r.owned.data() + run.at, run.size), offset)) return;
    } else if (!run.filtered) {
      if (f(std::string_view(run.data, run.size), offset)) return;
    } else {
      std::size_t i = 0, given = 0;
      while (i < run.size) {
        std::size_t n = std::min(kSearchBlock, run.size - i);
        // A CR and the LF it is dropped for stay in one block.
        if (i + n < run.size && run.data[i + n - 1] == '\r' &&
            run.data[i + n] == '\n' && n > 1)
          --n;
        block.resize(n + kFilterSlack);
        std::size_t got = filter_copy(run.data + i, n, &block[0]);
        if (f(std::string_view(block.data(), got), offset + given)) return;
        given += got;
        i += n;
      }
    }
    offset += run.out_size;
  }
}

}  // namespace

Text Text::view_of(std::string_view bytes) {
  if (bytes.size() >= kRuns) {
    TextRuns r;
    r.runs.push_back({bytes.data(), 0, bytes.size(), bytes.size(), false});
    r.size = bytes.size();
    return of_runs(std::move(r));
  }
  Text t;
  t.set(bytes.data() != nullptr ? bytes.data() : kNoBytes,
        static_cast<std::uint32_t>(bytes.size()));
  return t;
}

Text Text::owning(std::string bytes) {
  TextRuns r;
  r.size = bytes.size();
  if (!bytes.empty()) r.runs.push_back({nullptr, 0, bytes.size(), bytes.size(), false});
  r.owned = std::move(bytes);
  return of_runs(std::move(r));
}

Text Text::of_runs(TextRuns runs) {
  Text t;
  t.set(new TextRuns(std::move(runs)), kRuns);
  return t;
}

void Text::delete_runs() { delete static_cast<const TextRuns*>(ptr()); }

bool Text::owned() const {
  const TextRuns* r = runs();
  if (r == nullptr) return false;
  for (const TextRun& run : r->runs)
    if (run.data == nullptr) return true;
  return false;
}

std::string Text::str() const {
  std::string s;
  if (!present()) return s;
  s.reserve(size() + kFilterSlack);
  for_each_run([&](std::string_view bytes, bool filtered) {
    if (!filtered) {
      s.append(bytes.data(), bytes.size());
      return;
    }
    std::size_t at = s.size();
    s.resize(at + bytes.size() + kFilterSlack);
    s.resize(at + filter_copy(bytes.data(), bytes.size(), &s[at]));
  });
  return s;
}

std::size_t Text::find(std::string_view needle, std::size_t from) const {
  constexpr std::size_t npos = std::string_view::npos;
  const TextRuns* r = runs();
  if (r == nullptr) return view().find(needle, from);
  if (from > r->size) return npos;
  if (needle.empty()) return from;
  // A match may straddle blocks: the last needle.size() - 1 bytes given so
  // far are kept and searched together with the start of the next block.
  const std::size_t keep = needle.size() - 1;
  std::string carry;
  std::size_t carry_at = 0;  // offset of carry's first byte
  std::size_t found = npos;
  for_each_block(*r, from, [&](std::string_view b, std::size_t offset) {
    if (offset + b.size() <= from) return false;
    if (!carry.empty()) {
      std::string joined = carry;
      joined.append(b.data(), std::min(b.size(), keep));
      std::size_t start = from > carry_at ? from - carry_at : 0;
      std::size_t p = joined.find(needle, start);
      if (p != std::string::npos && p < carry.size()) {
        found = carry_at + p;
        return true;
      }
    }
    std::size_t start = from > offset ? from - offset : 0;
    std::size_t p = b.find(needle, start);
    if (p != npos) {
      found = offset + p;
      return true;
    }
    std::string_view tail = b.substr(b.size() > keep ? b.size() - keep : 0);
    carry.append(tail.data(), tail.size());
    if (carry.size() > keep) carry.erase(0, carry.size() - keep);
    carry_at = offset + b.size() - carry.size();
    return false;
  });
  return found;
}

void Text::replace(std::size_t at, std::size_t count,
                   std::string_view replacement) {
  if (!present()) return;
  TextRuns old;
  if (const TextRuns* r = runs()) {
    old = *r;
  } else {
    std::string_view v = view();
    if (!v.empty()) old.runs.push_back({v.data(), 0, v.size(), v.size(), false});
    old.size = v.size();
  }
  const std::size_t end = std::min(old.size, at + count);
  at = std::min(at, old.size);
  TextRuns next;
  next.owned = std::move(old.owned);
  std::size_t offset = 0;
  bool put = false;
  auto put_replacement = [&] {
    if (put) return;
    put = true;
    if (replacement.empty()) return;
    next.runs.push_back({nullptr, next.owned.size(), replacement.size(),
                         replacement.size(), false});
    next.owned.append(replacement.data(), replacement.size());
  };
  for (const TextRun& run : old.runs) {
    const std::size_t run_end = offset + run.out_size;
    if (run_end <= at) {
      next.runs.push_back(run);
    } else if (offset >= end) {
      put_replacement();
      next.runs.push_back(run);
    } else {
      // The run meets the replaced bytes: keep what lies outside them.
      TextRun rest = run;
      std::size_t rest_at = offset;
      if (offset < at) {
        auto [left, right] = split(run, at - offset);
        next.runs.push_back(left);
        rest = right;
        rest_at = at;
      }
      put_replacement();
      if (run_end > end) next.runs.push_back(split(rest, end - rest_at).second);
    }
    offset = run_end;
  }
  put_replacement();
  next.size = old.size - (end - at) + replacement.size();
  *this = of_runs(std::move(next));
}

void TextBuilder::append_edited(const char* data, std::size_t size,
                                std::size_t edits) {
  if (edits == 0) {
    append(data, size);
    return;
  }
  if (size / edits < kSparseEdits) {
    add(data, size, size - edits, true);
    return;
  }
  // Few edits in long lines: the ranges between them, as read.
  std::size_t i = 0;
  while (i < size) {
    std::size_t e = next_edit(data, i, size);
    append(data + i, e - i);
    i = e + 1;
  }
  present_ = true;
}

void TextBuilder::add(const char* data, std::size_t size, std::size_t out,
                      bool filtered) {
  present_ = true;
  if (size == 0) return;
  size_ += out;
  if (!runs_.empty()) {
    TextRun& last = runs_.back();
    // Ranges that follow one another join, but for a CR that would then
    // stand before an LF (the reader never cuts there).
    if (last.data != nullptr && last.data + last.size == data &&
        !(data[-1] == '\r' && data[0] == '\n')) {
      if (last.filtered == filtered) {
        last.size += size;
        last.out_size += out;
        if (filtered) clean_tail_ = 0;
        return;
      }
      if (last.filtered) {
        last.size += size;
        last.out_size += out;
        clean_tail_ += size;
        if (clean_tail_ >= kCleanTail) {
          last.size -= clean_tail_;
          last.out_size -= clean_tail_;
          runs_.push_back({last.data + last.size, 0, clean_tail_, clean_tail_,
                           false});
          clean_tail_ = 0;
        }
        return;
      }
      if (last.size < kShortRange) {
        last.filtered = true;
        last.size += size;
        last.out_size += out;
        clean_tail_ = 0;
        return;
      }
    }
  }
  runs_.push_back({data, 0, size, out, filtered});
  clean_tail_ = 0;
}

Text TextBuilder::take() {
  Text t;
  if (present_) {
    if (runs_.empty()) {
      t = Text::view_of(std::string_view(kNoBytes, 0));
    } else if (runs_.size() == 1 && !runs_[0].filtered) {
      t = Text::view_of(std::string_view(runs_[0].data, runs_[0].size));
    } else {
      TextRuns r;
      r.runs.assign(runs_.begin(), runs_.end());
      r.size = size_;
      t = Text::of_runs(std::move(r));
    }
  }
  present_ = false;
  runs_.clear();
  size_ = 0;
  clean_tail_ = 0;
  return t;
}

}  // namespace qs
