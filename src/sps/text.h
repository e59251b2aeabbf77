// A piece of PostScript text made of whole input lines.
//
// A text is absent (no line was ever appended), one range of an input
// buffer that outlives it (the bytes exactly as read), or a short list of
// runs: ranges of the input as read, ranges of the input read with their
// edits dropped (NUL bytes, the CR of CR LF), and small pieces of its own
// (what a patch put in). Where the reader strips or drops bytes, the text
// goes on in a new run instead of becoming a copy, so a changed page costs
// what an unchanged one costs. Every consumer treats an absent text as
// empty; only the trailer tells the two apart.
//
// The record is 12 bytes, so that a page record with its label is 16.
#ifndef QS_SPS_TEXT_H
#define QS_SPS_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// One run of a text.
struct TextRun {
  const char* data;       // input bytes, or null for a piece of its own
  std::size_t at;         // with data null: where the piece is in `owned`
  std::size_t size;       // bytes of the input (or of the piece)
  std::size_t out_size;   // bytes it gives
  bool filtered;          // read with its edits dropped
};

struct TextRuns {
  std::vector<TextRun> runs;
  std::string owned;      // the pieces of its own
  std::size_t size = 0;   // bytes of the whole text
};

class Text {
 public:
  Text() = default;  // absent
  ~Text() { release(); }
  Text(Text&& o) noexcept { take_from(o); }
  Text& operator=(Text&& o) noexcept {
    if (this != &o) {
      release();
      take_from(o);
    }
    return *this;
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // A range of bytes that outlive the text.
  static Text view_of(std::string_view bytes);
  // Bytes of its own.
  static Text owning(std::string bytes);
  // The runs as given (the text builder); `size` is the sum of out_size.
  static Text of_runs(TextRuns runs);

  bool present() const { return ptr() != nullptr; }
  // Holds a piece of its own (a patch put bytes in).
  bool owned() const;
  // One range of the input, bytes as read.
  bool is_view() const { return ptr() != nullptr && size_ != kRuns; }
  // The one range of a view.
  std::string_view view() const {
    return is_view() ? std::string_view(static_cast<const char*>(ptr()), size_)
                     : std::string_view();
  }
  const TextRuns* runs() const {
    return size_ == kRuns ? static_cast<const TextRuns*>(ptr()) : nullptr;
  }

  std::size_t size() const {
    return size_ == kRuns ? runs()->size : size_;
  }
  bool empty() const { return size() == 0; }
  // The bytes, joined into one string.
  std::string str() const;

  // Calls f(bytes, filtered) for every run in order; a filtered run gives
  // its bytes as read, to be written without their edits.
  template <typename F>
  void for_each_run(F&& f) const {
    if (size_ != kRuns) {
      if (size_ != 0) f(view(), false);
      return;
    }
    const TextRuns* r = runs();
    for (const TextRun& run : r->runs)
      f(run.data != nullptr ? std::string_view(run.data, run.size)
                            : std::string_view(r->owned.data() + run.at, run.size),
        run.filtered);
  }

  // The first occurrence of `needle` at or after `from`; npos if none.
  std::size_t find(std::string_view needle, std::size_t from = 0) const;
  // Replaces `count` bytes at `at` with `replacement`.
  void replace(std::size_t at, std::size_t count, std::string_view replacement);

  void reset() { release(); }

 private:
  // size_ of a text of runs; ranges this long or longer are runs too.
  static constexpr std::uint32_t kRuns = 0xffffffffu;

  const void* ptr() const {
    const void* p;
    std::memcpy(&p, ptr_, sizeof p);
    return p;
  }
  void set(const void* p, std::uint32_t size) {
    std::memcpy(ptr_, &p, sizeof p);
    size_ = size;
  }
  // A view holds nothing of its own: only runs are freed.
  void release() {
    if (size_ == kRuns) delete_runs();
    set(nullptr, 0);
  }
  void delete_runs();
  void take_from(Text& o) {
    std::memcpy(ptr_, o.ptr_, sizeof ptr_);
    size_ = o.size_;
    o.set(nullptr, 0);
  }

  // The pointer in 4-byte parts: the record packs into 12 bytes.
  alignas(4) unsigned char ptr_[sizeof(void*)] = {};
  std::uint32_t size_ = 0;
};

// Collects the lines of one text: ranges of the input that follow one
// another become one run.
class TextBuilder {
 public:
  // Bytes of the input, taken as they are.
  void append(const char* data, std::size_t size) { add(data, size, size, false); }
  // Bytes of the input holding `edits` edits (NUL bytes, the CR of CR LF).
  void append_edited(const char* data, std::size_t size, std::size_t edits);
  // Starts the text without adding a byte.
  void start() { present_ = true; }
  Text take();

 private:
  void add(const char* data, std::size_t size, std::size_t out, bool filtered);

  bool present_ = false;
  std::vector<TextRun> runs_;
  std::size_t size_ = 0;
  std::size_t clean_tail_ = 0;  // bytes at the end of the last run, if
                                // filtered, that hold no edit
};

}  // namespace qs

#endif
