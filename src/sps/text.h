// A piece of PostScript text made of whole input lines.
//
// A text is absent (no line was ever appended), a view into an input buffer
// that outlives it (the bytes are exactly as read), or an owned string (the
// reader changed bytes, or the lines were not contiguous in the input).
// Every consumer treats an absent text as empty; only the trailer tells the
// two apart.
#ifndef QS_SPS_TEXT_H
#define QS_SPS_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace qs {

class Text {
 public:
  Text() = default;  // absent
  static Text view_of(std::string_view bytes) {
    Text t;
    t.present_ = true;
    t.view_ = bytes;
    return t;
  }
  static Text owning(std::string bytes) {
    Text t;
    t.present_ = true;
    t.is_owned_ = true;
    t.owned_ = std::move(bytes);
    return t;
  }

  Text(Text&& o) noexcept { *this = std::move(o); }
  Text& operator=(Text&& o) noexcept {
    if (this == &o) return *this;
    present_ = o.present_;
    is_owned_ = o.is_owned_;
    view_ = o.view_;
    owned_ = std::move(o.owned_);
    o.reset();
    return *this;
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  bool present() const { return present_; }
  bool owned() const { return is_owned_; }
  std::string_view str() const {
    return is_owned_ ? std::string_view(owned_) : view_;
  }
  std::size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }

  // The bytes, owned from here on, for changes in place.
  std::string& mutable_string() {
    if (!is_owned_) {
      owned_.assign(view_.data(), view_.size());
      view_ = {};
      is_owned_ = true;
    }
    return owned_;
  }

  void reset() {
    present_ = false;
    is_owned_ = false;
    view_ = {};
    owned_.clear();
    owned_.shrink_to_fit();
  }

 private:
  bool present_ = false;
  bool is_owned_ = false;
  std::string_view view_;
  std::string owned_;
};

}  // namespace qs

#endif
