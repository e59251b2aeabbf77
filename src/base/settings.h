// The run settings: filled in three stages (action defaults, build defaults,
// flags) and only read afterwards.
#ifndef QS_BASE_SETTINGS_H
#define QS_BASE_SETTINGS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/atomic_output.h"

namespace qs {

// The two build settings in which the four deliverables differ.
struct BuildProfile {
  bool millimetres;  // lengths in millimetres and A4 paper, else inches, Letter
  bool one_file;     // one output file by default, else two
};

// 1/25.4 as the nearest double; millimetres are multiplied by it.
constexpr double kInchesPerMillimetre = 0.03937007874015748;
// 297.3 mm in inches.
constexpr double kA4HeightInches = 11.704724409448819;

// All lengths in inches.
struct sheet_measurements {
  double width = 0.0;
  double height = 0.0;
  double magnification = 0.0;  // percent added to 100
  double gutter = 0.0;
  double shift_x = 0.0;
  double shift_y = 0.0;
};

constexpr int kMaxSingletons = 32;

struct PageSelection {
  std::int32_t first_logical_page_number = 0;
  std::int32_t last_logical_page_number = 30000;
  std::array<std::int32_t, kMaxSingletons> singleton_list{};
  std::int32_t next_free_singleton = 0;
  bool given = false;  // a -p flag was given: no default range in force
};

// How each sheet turns between its first side and its back side.
enum class Flip { kShort, kLong };
// How the back file's sides go to the printer's second pass.
enum class SecondPass { kSame, kReversed, kTurned, kReversedTurned };
// What --test-sheet writes instead of a book.
enum class TestSheet { kNone, kPDF, kPS };

// Marks drawn over the pages, a bit each.
constexpr unsigned kMarkFold = 1;
constexpr unsigned kMarkCut = 2;
constexpr unsigned kMarkSew = 4;
constexpr unsigned kMarkCollate = 8;

// The settings of the long options: how the book fits the printer and the
// binding. Their defaults leave every output as without them.
struct BookOptions {
  bool flip_given = false;  // --flip given: the files carry a duplex hint
  Flip flip = Flip::kShort;
  SecondPass second_pass = SecondPass::kSame;
  double back_shift_x = 0.0;  // inches, added to every back side's shift
  double back_shift_y = 0.0;
  bool rtl = false;             // halves of every side exchanged
  std::int32_t keep_last = 0;   // pages kept at the end of the book
  double creep = 0.0;           // inches: the thickness of one sheet
  std::string creep_given;      // --creep's value as given, for messages
  unsigned marks = 0;           // kMark* bits
  std::int32_t sew_stations = 5;
  bool millimetres = true;      // the build's unit: the marks' sizes follow it
  TestSheet test_sheet = TestSheet::kNone;
  bool plan = false;       // --plan: print the plan, write no file
  std::string plan_svg;    // --plan=FILE.svg: also drawn there
};

struct RunSettings {
  char progtype = 0;
  std::int32_t empty_pages_before = 0;
  std::int32_t empty_pages_after = 0;
  std::int32_t npages_in_signature = 0;
  int left_page_upside_down = 0;
  int right_page_upside_down = 0;
  sheet_measurements measurements;
  int d_flag = 0;
  std::string outname = "psprint";
  PageSelection selection;
  BookOptions book;
};

// What the run has done so far that a later step must know; one per run,
// so that tests and the fuzz targets can run many in one process.
struct RunState {
  // Standard input is read once; a second "-" finds it closed and empty.
  bool stdin_consumed = false;
  // Every input as it was opened: no output may replace one.
  std::vector<InputIdentity> inputs;
};

// The default paper width of the millimetre builds: the A-series width of a
// 297.3 mm height, in extended precision.
double a4_default_width();

// Settings at program start for a build: d_flag from the build.
RunSettings initial_settings(const BuildProfile& profile);
// Step two of the defaults (step one, apply_action_defaults, takes the row
// of the action): the paper of the build.
void apply_build_defaults(RunSettings& s, const BuildProfile& profile);

}  // namespace qs

#endif
