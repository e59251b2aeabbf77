/*
 * Decides whether the second file runs backwards, and holds back one stream's calls to replay them
 * from the last to the first.
 */
#include "plan/second_pass.h"

namespace qs {

bool reverses_second_pass(const RunSettings& s) {
  return s.d_flag == 0 && (s.book.second_pass == SecondPass::kReversed ||
                           s.book.second_pass == SecondPass::kReversedTurned);
}

void ReversedStream::put_side(Stream stream, std::int64_t left,
                              std::int64_t right, const SideInfo& info) {
  if (stream == reversed_)
    held_.push_back({false, left, right, info});
  else
    writer_.put_side(stream, left, right, info);
}

void ReversedStream::put_copied_page(Stream stream, std::int64_t index) {
  if (stream == reversed_)
    held_.push_back({true, index, -1, SideInfo{}});
  else
    writer_.put_copied_page(stream, index);
}

// Replays before finishing the inner writer, which must have received everything by then. Sides
// held as 1, 2, 3 go out as 3, 2, 1.
void ReversedStream::finish() {
  for (auto h = held_.rbegin(); h != held_.rend(); ++h) {
    if (h->copied)
      writer_.put_copied_page(reversed_, h->left);
    else
      writer_.put_side(reversed_, h->left, h->right, h->info);
  }
  held_.clear();
  writer_.finish();
}

}  // namespace qs
