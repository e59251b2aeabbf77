/*
 * Turns the sides that the recorder took from the planner into a drawn and a printed plan. Both
 * come from plan_facts and the same recorded sheets, so close and print must follow the planning.
 * The SVG steps do nothing when no picture was named, while print works either way.
 */
#include "app/plan_files.h"

#include <cstdio>

#include "app/outfiles.h"
#include "base/fatal.h"
#include "plan/second_pass.h"

namespace qs {

PlanFiles::PlanFiles(const RunSettings& s, const Action& action,
                     const SPS_doc& pages, const char* extension)
    : settings_(s),
      action_(action),
      pages_(pages),
      extension_(extension),
      recorder_(s, action.letter) {}

void PlanFiles::open(const std::string& front, const std::string& back) {
  front_ = front;
  back_ = back;
  const std::string& svg = settings_.book.plan_svg;
  if (!svg.empty() && !create_pending_output(svg, svg_))
    fatal_with(kCannotCreateOutput, {svg});
}

void PlanFiles::close() {
  if (settings_.book.plan_svg.empty()) return;
  // The page list flag and the counts are not set here; only print receives them.
  PlanFacts facts = plan_facts(settings_, action_.letter, pages_, front_, back_);
  const bool backwards = reverses_second_pass(settings_);
  const std::string svg = plan_svg(facts, recorder_.sheets(backwards));
  std::FILE* f = fdopen(svg_.fd, "w");
  if (f == nullptr) fatal_with(kWriteErrorRemoved, {svg_.final_path});
  svg_.fd = -1;  // the stream's now
  // The result is judged only after fclose, which runs in either case, because buffered bytes can
  // still fail there.
  const bool written = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  // The temporary goes at the exit.
  if (std::fclose(f) != 0 || !written) fatal_with(kWriteErrorRemoved, {svg_.final_path});
}

void PlanFiles::publish() {
  if (settings_.book.plan_svg.empty()) return;
  // With a single file the only failing index is 0.
  if (publish_pending_outputs({&svg_}) >= 0)
    fatal_with(kCannotCreateOutput, {svg_.final_path});
}

void PlanFiles::print(bool list_requested, std::int64_t sheets,
                      std::int64_t signatures) {
  PlanFacts facts = plan_facts(settings_, action_.letter, pages_, front_, back_);
  facts.page_list = list_requested;
  facts.sheets = sheets;
  facts.signatures = signatures;
  const bool backwards = reverses_second_pass(settings_);
  const std::string text = plan_text(facts, recorder_.sheets(backwards));
  // The result can be ignored: a short write sets the stream's error flag, which
  // close_standard_output tests.
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A plan that did not reach its reader ends the run here.
  close_standard_output();
}

}  // namespace qs
