#include "app/ps_book.h"

namespace qs {

namespace {

// The duplex printing a one-file book with --flip needs, as a feature
// request: a printer without a duplex unit, or one that refuses the keys,
// stops inside the brackets and prints on. The pages are portrait: Tumble
// turns the back about the short edge.
std::string duplex_request(const RunSettings& s) {
  if (s.d_flag == 0 || !s.book.flip_given) return std::string();
  const bool tumble = s.book.flip == Flip::kShort;
  return std::string("[{\n%%BeginFeature: *Duplex ") +
         (tumble ? "DuplexTumble" : "DuplexNoTumble") +
         "\n<< /Duplex true /Tumble " + (tumble ? "true" : "false") +
         " >> setpagedevice\n%%EndFeature\n} stopped cleartomark\n";
}

}  // namespace

PsBookFiles::PsBookFiles(const RunSettings& s, const Action& action,
                         const SPS_doc& document, const char* no_showpage_code)
    : settings_(s), action_(action), document_(document), code_(no_showpage_code) {}

void PsBookFiles::open(const std::string& front, const std::string& back) {
  one_file_ = back.empty();
  open_named_ps_out(front, front_);
  if (!one_file_) {
    open_named_ps_out(back, back_);
    // Each file by a thread of its own, from the document that nothing
    // changes any more.
    front_.out.write_in_background();
    back_.out.write_in_background();
  }
  SPS_out& f = front_.out;
  SPS_out& b = one_file_ ? f : back_.out;
  write_header(f, document_, action_, duplex_request(settings_));
  if (!one_file_) write_header(b, document_, action_);
  writer_ = std::make_unique<PsSheetWriter>(settings_, action_.letter,
                                            document_, f, b, code_);
}

void PsBookFiles::close() {
  put_trailer(front_.out, document_);
  if (!one_file_) {
    put_trailer(back_.out, document_);
    // Failed writes of both files reported before either file is closed,
    // as when they were written in turn.
    front_.out.settle();
    back_.out.settle();
  }
  close_named_ps_out(front_);
  if (!one_file_) close_named_ps_out(back_);
}

void PsBookFiles::publish() {
  if (one_file_)
    publish_named_ps_outs({&front_});
  else
    publish_named_ps_outs({&front_, &back_});
}

}  // namespace qs
