// Long options: the long forms against their flags, the book options, the
// values taken from the next argument, the messages, and the help text
// against the table.
#include "app/long_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/flags.h"
#include "plan/actions.h"

#include "test_util.h"

namespace qs {
namespace {

using testing_util::exactly;
using testing_util::kA4Duo;
using testing_util::kA4Solo;
using testing_util::kLetterDuo;
using testing_util::kLetterSolo;

// The long-form comparison and the help check run over these four profiles, since a build decides
// the unit of a length given without one: `100x200' is taken as millimetres in the A4 builds,
// `8x10' as inches in the Letter builds. The other tests name the profile they need for each case.
constexpr BuildProfile kBuilds[] = {kA4Duo, kA4Solo, kLetterDuo, kLetterSolo};

// The settings of action B after the arguments, taken as the flag loop
// takes them; `used` counts the arguments each flag took.
RunSettings after(const std::vector<std::string>& args, const BuildProfile& profile,
                  std::vector<std::size_t>* used = nullptr) {
  // The order matters: progtype is set before apply_action_defaults, which is passed nothing but
  // the settings and so can learn the action only from them. The arguments come last, so that what
  // they set stands over the defaults.
  RunSettings s = initial_settings(profile);
  s.progtype = 'B';
  apply_action_defaults(s);
  apply_build_defaults(s, profile);
  // The loop has no step of its own; the index moves by what do_flag_at reports. For `--sheets 3
  // --rtl' it goes from 0 to 2 to 3, so the value `3' is never read as an option. A count of 0
  // would keep the loop on the same argument for ever. A faulty argument ends the process inside
  // do_flag_at, which is why the message tests call this function in a death test.
  for (std::size_t i = 0; i < args.size();) {
    std::size_t n = do_flag_at(s, profile, args, i);
    // Counts are appended, not replaced, so a caller must pass an empty vector for each list of
    // arguments.
    if (used != nullptr) used->push_back(n);
    i += n;
  }
  return s;
}

// Every setting but the book options, as text, so that a difference shows.
std::string flag_settings(const RunSettings& s) {
  const sheet_measurements& m = s.measurements;
  const PageSelection& p = s.selection;
  std::string t;
  // std::to_string prints a double with six decimals, so two lengths that differ by less than
  // about a millionth of an inch can give the same text.
  for (double v : {m.width, m.height, m.magnification, m.gutter, m.shift_x, m.shift_y})
    t += std::to_string(v) + " ";
  // A braced list in a range-for needs one element type, so each field is widened to long. A new
  // setting that the flags can change has to be added here, or a difference in it would go
  // unnoticed.
  for (long v : {long{s.empty_pages_before}, long{s.empty_pages_after},
                 long{s.npages_in_signature}, long{s.left_page_upside_down},
                 long{s.right_page_upside_down}, long{s.d_flag},
                 long{p.first_logical_page_number}, long{p.last_logical_page_number},
                 long{p.next_free_singleton}, long{p.given}})
    t += std::to_string(v) + " ";
  // The list is read up to next_free_singleton, so leftovers in the unused slots cannot make equal
  // selections look different. The count itself is already in the text above.
  for (std::int32_t i = 0; i < p.next_free_singleton; ++i)
    t += std::to_string(p.singleton_list[static_cast<std::size_t>(i)]) + ",";
  // The file name goes last because it is free text: it may hold spaces or commas, and nothing
  // after it can be confused with it.
  return t + s.outname;
}

// Turns the book options into one string, so that a single comparison covers them together and a
// failure prints both sides. A new field in BookOptions must be added here to be tested at all.
std::string book_settings(const BookOptions& b) {
  // The enums are cast to int because std::to_string takes no scoped enum; a failure therefore
  // shows them as numbers. Lengths are in inches with six decimals, so a creep of 0.1 mm reads
  // 0.003937.
  return std::to_string(b.flip_given) + " " + std::to_string(static_cast<int>(b.flip)) +
         " " + std::to_string(static_cast<int>(b.second_pass)) + " " +
         std::to_string(b.back_shift_x) + " " + std::to_string(b.back_shift_y) + " " +
         std::to_string(b.rtl) + " " + std::to_string(b.keep_last) + " " +
         std::to_string(b.creep) + " " + std::to_string(b.marks) + " " +
         std::to_string(b.sew_stations) + " " +
         std::to_string(static_cast<int>(b.test_sheet)) + " " + std::to_string(b.plan) +
         " " + b.plan_svg;
}

// Neither side's result is spelled out: a case passes when both argument lists leave the same
// settings. That also covers values too large for the field, such as 99999999999, and options that
// override each other, where the order within a list counts. The last case mixes both forms:
// `--sheets=1' followed by `-s4' must equal `-s4' alone.
TEST(LongOptions, LongFormsActAsTheirFlags) {
  const struct {
    std::vector<std::string> long_form, flags;
  } cases[] = {
      {{"--sheets", "3"}, {"-s3"}},
      {{"--sheets=99999999999"}, {"-s99999999999"}},
      {{"--before=0", "--after", "7"}, {"-b0", "-a7"}},
      {{"--pages", "3-9"}, {"-p3-9"}},
      {{"--pages=1,5", "--pages=8"}, {"-p1,5", "-p8"}},
      {{"--output", "book"}, {"-obook"}},
      {{"--output=-"}, {"-o-"}},
      {{"--one-file"}, {"-d"}},
      {{"--one-file", "--two-files"}, {"-d", "-2"}},
      {{"--two-files", "--one-file"}, {"-2", "-d"}},
      {{"--gutter=5"}, {"-g5"}},
      {{"--gutter", "-1.5e1"}, {"-g-1.5e1"}},
      {{"--shift=3,-2"}, {"-x3", "-y-2"}},
      {{"--shift", ".5,7"}, {"-x.5", "-y7"}},
      {{"--magnify", "-10"}, {"-m-10"}},
      {{"--left-upside-down", "--right-upside-down"}, {"-l", "-r"}},
      {{"--paper=100x150"}, {"-w100", "-h150"}},
      {{"-w1", "--sheets=1", "-s4"}, {"-s4", "-w1"}},
  };
  // Each case runs in each build because bare lengths change meaning with it: `--paper=100x150'
  // must match `-w100 -h150' both as millimetres and as inches.
  for (const BuildProfile& p : kBuilds)
    for (const auto& c : cases)
      EXPECT_EQ(flag_settings(after(c.long_form, p)), flag_settings(after(c.flags, p)))
          << c.long_form[0] << (p.millimetres ? " (mm)" : " (in)");
}

TEST(LongOptions, Paper) {
  // Measurements are kept in inches, so the expected millimetre sizes are multiplied by this
  // factor, while inch sizes stand as they are.
  const double mm = kInchesPerMillimetre;
  // Named papers are mostly tried in a build of the other unit, to show that their size does not
  // depend on it. A unit at the end holds for both numbers: `612x792pt' is 612/72 by 792/72, that
  // is 8.5 by 11 inches. In `1e1x2e1in' the exponents belong to the numbers and the `x' still
  // parts them, giving 10 by 20.
  const struct {
    const char* value;
    const BuildProfile* profile;
    double width, height;
  } cases[] = {
      {"a4", &kLetterDuo, 210 * mm, 297 * mm},
      {"A4", &kA4Duo, 210 * mm, 297 * mm},
      {"a5", &kA4Solo, 148 * mm, 210 * mm},
      {"a3", &kLetterSolo, 297 * mm, 420 * mm},
      {"letter", &kA4Duo, 8.5, 11},
      {"legal", &kA4Duo, 8.5, 14},
      {"100x200", &kA4Duo, 100 * mm, 200 * mm},
      {"8x10", &kLetterDuo, 8, 10},
      {"100x200mm", &kLetterDuo, 100 * mm, 200 * mm},
      {"8.5x11in", &kA4Duo, 8.5, 11},
      {"612x792pt", &kA4Solo, 8.5, 11},
      {"1e1x2e1in", &kA4Duo, 10, 20},
  };
  for (const auto& c : cases) {
    // The measurements are copied out of the temporary settings, so they stay valid after that
    // statement.
    const sheet_measurements m =
        after({std::string("--paper=") + c.value}, *c.profile).measurements;
    // The comparison allows a few units in the last place, since parsing and converting a value
    // may round differently from the product written in the table.
    EXPECT_DOUBLE_EQ(m.width, c.width) << c.value;
    EXPECT_DOUBLE_EQ(m.height, c.height) << c.value;
  }
}

TEST(LongOptions, BookOptions) {
  const double mm = kInchesPerMillimetre;
  // `expect' edits a default BookOptions, so a case names just the fields that should change and
  // the rest must keep their defaults. An empty function means the arguments end at the defaults,
  // as with `--second-pass=reversed' followed by `same'. In `--back-shift=72pt,-.5' each length
  // has its own unit: 72 points make 1 inch and the bare -.5 follows the build. Marks in one value
  // are combined as bits, but a second `--marks' replaces the first.
  const struct {
    std::vector<std::string> args;
    const BuildProfile* profile;
    std::function<void(BookOptions&)> expect;
  } cases[] = {
      {{"--flip=long"}, &kA4Duo, [](BookOptions& b) { b.flip_given = true, b.flip = Flip::kLong; }},
      {{"--flip", "short"}, &kA4Duo, [](BookOptions& b) { b.flip_given = true; }},
      {{"--second-pass=reversed-turned"}, &kA4Duo,
       [](BookOptions& b) { b.second_pass = SecondPass::kReversedTurned; }},
      {{"--second-pass", "turned"}, &kA4Duo,
       [](BookOptions& b) { b.second_pass = SecondPass::kTurned; }},
      {{"--second-pass=reversed", "--second-pass=same"}, &kA4Duo, [](BookOptions&) {}},
      {{"--back-shift=2,-3"}, &kA4Duo,
       [mm](BookOptions& b) { b.back_shift_x = 2 * mm, b.back_shift_y = -3 * mm; }},
      {{"--back-shift", "0.5,1in"}, &kLetterSolo,
       [](BookOptions& b) { b.back_shift_x = 0.5, b.back_shift_y = 1; }},
      {{"--back-shift=72pt,-.5"}, &kLetterDuo,
       [](BookOptions& b) { b.back_shift_x = 1, b.back_shift_y = -0.5; }},
      {{"--test-sheet"}, &kA4Duo, [](BookOptions& b) { b.test_sheet = TestSheet::kPDF; }},
      {{"--test-sheet=ps"}, &kA4Duo, [](BookOptions& b) { b.test_sheet = TestSheet::kPS; }},
      {{"--test-sheet=pdf"}, &kA4Duo, [](BookOptions& b) { b.test_sheet = TestSheet::kPDF; }},
      {{"--plan"}, &kA4Duo, [](BookOptions& b) { b.plan = true; }},
      {{"--plan=out/plan.svg"}, &kA4Duo,
       [](BookOptions& b) { b.plan = true, b.plan_svg = "out/plan.svg"; }},
      {{"--rtl"}, &kA4Duo, [](BookOptions& b) { b.rtl = true; }},
      {{"--keep-last=0"}, &kA4Duo, [](BookOptions& b) { b.keep_last = 0; }},
      {{"--keep-last", "12"}, &kA4Duo, [](BookOptions& b) { b.keep_last = 12; }},
      {{"--keep-last=99999999999"}, &kA4Duo, [](BookOptions& b) { b.keep_last = 2147483647; }},
      {{"--creep=0.1"}, &kA4Duo, [mm](BookOptions& b) { b.creep = 0.1 * mm; }},
      {{"--creep", "0.004"}, &kLetterDuo, [](BookOptions& b) { b.creep = 0.004; }},
      {{"--creep=0.1mm"}, &kLetterDuo, [mm](BookOptions& b) { b.creep = 0.1 * mm; }},
      {{"--creep=0"}, &kA4Duo, [](BookOptions&) {}},
      {{"--marks=fold"}, &kA4Duo, [](BookOptions& b) { b.marks = kMarkFold; }},
      {{"--marks", "collate,cut,sew,fold"}, &kA4Duo,
       [](BookOptions& b) { b.marks = kMarkFold | kMarkCut | kMarkSew | kMarkCollate; }},
      {{"--marks=sew,sew"}, &kA4Duo, [](BookOptions& b) { b.marks = kMarkSew; }},
      {{"--marks=cut", "--marks=fold"}, &kA4Duo, [](BookOptions& b) { b.marks = kMarkFold; }},
      {{"--sew-stations=1"}, &kA4Duo, [](BookOptions& b) { b.sew_stations = 1; }},
      {{"--sew-stations", "50"}, &kA4Duo, [](BookOptions& b) { b.sew_stations = 50; }},
      // The flags leave the book options as they are.
      {{"-d", "--one-file", "--paper=a5", "--shift=1,1"}, &kA4Duo, [](BookOptions&) {}},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that no change from an earlier case carries over.
    BookOptions expected;
    c.expect(expected);
    EXPECT_EQ(book_settings(after(c.args, *c.profile).book), book_settings(expected))
        << c.args[0];
  }
}

TEST(LongOptions, ArgumentsUsed) {
  // `used' has one entry for each option, not for each argument: `--sheets 3 --rtl' gives 2 and 1,
  // which add up to the three arguments.
  const struct {
    std::vector<std::string> args;
    std::vector<std::size_t> used;
  } cases[] = {
      {{"--sheets", "3", "--rtl"}, {2, 1}},
      {{"--sheets=3", "--rtl"}, {1, 1}},
      // The next argument is the value, whatever it looks like.
      {{"--output", "--rtl", "-d"}, {2, 1}},
      {{"--shift", "-3,4"}, {2}},
      // An optional value only follows "=".
      {{"--plan", "--test-sheet", "-d"}, {1, 1, 1}},
      {{"-s2", "--one-file", "-b1"}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    // Declared inside the loop because after() appends to it; a shared vector would still hold the
    // counts of earlier cases.
    std::vector<std::size_t> used;
    after(c.args, kA4Duo, &used);
    EXPECT_EQ(used, c.used) << c.args[0];
  }
  // The counts alone do not show where the taken argument went. These two checks do: `--rtl'
  // becomes the output name, and right-to-left order stays off.
  EXPECT_EQ(after({"--output", "--rtl"}, kA4Duo).outname, "--rtl");
  EXPECT_FALSE(after({"--output", "--rtl"}, kA4Duo).book.rtl);
}

TEST(LongOptionsDeathTest, Messages) {
  // The option is quoted as it was typed, joined by `=' or by a space, except that an unknown
  // option is quoted without its value: `--duplex=x' is reported as `--duplex'. The case `5%%'
  // must come back with both percent signs, which would shrink to one if the value were used as a
  // printf format.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--duplex"}, "Error in option `--duplex': unknown option; see `--help'\n"},
      {{"--duplex=x"}, "Error in option `--duplex': unknown option; see `--help'\n"},
      {{"--sheet=3"}, "Error in option `--sheet': unknown option; see `--help'\n"},
      {{"---help"}, "Error in option `---help': unknown option; see `--help'\n"},
      {{"--Flip=long"}, "Error in option `--Flip': unknown option; see `--help'\n"},
      {{"--sheets"}, "Error in option `--sheets': a value is missing; see `--help'\n"},
      {{"--rtl=yes"}, "Error in option `--rtl=yes': the option takes no value; see `--help'\n"},
      {{"--one-file="}, "Error in option `--one-file=': the option takes no value; see `--help'\n"},
      {{"--sheets=x"}, "Error in option `--sheets=x': number missing; see `--help'\n"},
      {{"--after", "-5"}, "Error in option `--after -5': number missing; see `--help'\n"},
      {{"--magnify="}, "Error in option `--magnify=': decimal number missing; see `--help'\n"},
      {{"--gutter=1e999"}, "Error in option `--gutter=1e999': decimal number out of range; see `--help'\n"},
      {{"--shift=3"}, "Error in option `--shift=3': the value must be two lengths X,Y; see `--help'\n"},
      {{"--sheets=2x"}, "Error in option `--sheets=2x': the value must be a whole number of 0 or more; see `--help'\n"},
      {{"--gutter=3cm"}, "Error in option `--gutter=3cm': the value must be a length, in mm, in or pt or in the build's unit; see `--help'\n"},
      {{"--shift", "1,2mmx"}, "Error in option `--shift 1,2mmx': the value must be a length, in mm, in or pt or in the build's unit; see `--help'\n"},
      {{"--magnify=5%%"}, "Error in option `--magnify=5%%': the value must be a number of percent; see `--help'\n"},
      {{"--shift=3,x"}, "Error in option `--shift=3,x': decimal number missing; see `--help'\n"},
      {{"--output="}, "Error in option `--output=': missing file name; see `--help'\n"},
      {{"--pages=5-7x"}, "Error in option `--pages=5-7x': the part `x' cannot be recognized; see `--help'\n"},
      {{"--pages", "9-2"}, "Error in option `--pages 9-2': numbers in the range are reversed; see `--help'\n"},
      {{"--flip=sideways"}, "Error in option `--flip=sideways': the value must be short or long; see `--help'\n"},
      {{"--flip=Long"}, "Error in option `--flip=Long': the value must be short or long; see `--help'\n"},
      {{"--second-pass=turned-reversed"}, "Error in option `--second-pass=turned-reversed': the value must be same, reversed, turned or reversed-turned; see `--help'\n"},
      {{"--test-sheet=svg"}, "Error in option `--test-sheet=svg': the value must be pdf or ps; see `--help'\n"},
      {{"--test-sheet="}, "Error in option `--test-sheet=': the value must be pdf or ps; see `--help'\n"},
      {{"--plan=plan.png"}, "Error in option `--plan=plan.png': the file name must end in .svg; see `--help'\n"},
      {{"--plan=.svg"}, "Error in option `--plan=.svg': the file name must end in .svg; see `--help'\n"},
      {{"--plan="}, "Error in option `--plan=': the file name must end in .svg; see `--help'\n"},
      {{"--paper=b5"}, "Error in option `--paper=b5': the value must be a4, a5, a3, letter, legal or WIDTHxHEIGHT[mm|in|pt]; see `--help'\n"},
      {{"--paper", "0x10"}, "Error in option `--paper 0x10': the value must be a4, a5, a3, letter, legal or WIDTHxHEIGHT[mm|in|pt]; see `--help'\n"},
      {{"--paper=10mmx20mm"}, "Error in option `--paper=10mmx20mm': the value must be a4, a5, a3, letter, legal or WIDTHxHEIGHT[mm|in|pt]; see `--help'\n"},
      {{"--paper=10x20cm"}, "Error in option `--paper=10x20cm': the value must be a4, a5, a3, letter, legal or WIDTHxHEIGHT[mm|in|pt]; see `--help'\n"},
      {{"--back-shift=1"}, "Error in option `--back-shift=1': the value must be two lengths X,Y; see `--help'\n"},
      {{"--back-shift=1,2,3"}, "Error in option `--back-shift=1,2,3': the value must be two lengths X,Y; see `--help'\n"},
      {{"--back-shift=1,"}, "Error in option `--back-shift=1,': the value must be two lengths X,Y; see `--help'\n"},
      {{"--keep-last=-1"}, "Error in option `--keep-last=-1': the value must be a whole number of 0 or more; see `--help'\n"},
      {{"--keep-last=3x"}, "Error in option `--keep-last=3x': the value must be a whole number of 0 or more; see `--help'\n"},
      {{"--creep=-0.1"}, "Error in option `--creep=-0.1': the value must be a length of 0 or more; see `--help'\n"},
      {{"--creep=1cm"}, "Error in option `--creep=1cm': the value must be a length of 0 or more; see `--help'\n"},
      {{"--creep=."}, "Error in option `--creep=.': the value must be a length of 0 or more; see `--help'\n"},
      {{"--marks=fold,glue"}, "Error in option `--marks=fold,glue': unknown mark `glue' (marks: fold, cut, sew, collate); see `--help'\n"},
      {{"--marks=fold,"}, "Error in option `--marks=fold,': unknown mark `' (marks: fold, cut, sew, collate); see `--help'\n"},
      {{"--marks", "Fold"}, "Error in option `--marks Fold': unknown mark `Fold' (marks: fold, cut, sew, collate); see `--help'\n"},
      {{"--sew-stations=0"}, "Error in option `--sew-stations=0': the value must be a whole number from 1 to 50; see `--help'\n"},
      {{"--sew-stations=51"}, "Error in option `--sew-stations=51': the value must be a whole number from 1 to 50; see `--help'\n"},
      {{"--sew-stations=5.5"}, "Error in option `--sew-stations=5.5': the value must be a whole number from 1 to 50; see `--help'\n"},
      // The first faulty option ends the run.
      {{"--rtl", "--flip=x", "--duplex"}, "Error in option `--flip=x': the value must be short or long; see `--help'\n"},
  };
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. A
  // case fails if the call returns normally, exits with a code other than 1 or writes a different
  // message.
  for (const auto& c : cases)
    EXPECT_EXIT(after(c.args, kA4Duo), ::testing::ExitedWithCode(1), exactly(c.err))
        << c.args[0];
}

TEST(LongOptionsDeathTest, TestSheetTakesNoInput) {
  // Parsing accepts the option by itself; the conflict with input files is found later by
  // check_book_options, which is given their number.
  RunSettings s = after({"--test-sheet=ps"}, kA4Duo);
  // This call and the last one must return. They run in the test process itself, so an exit here
  // would end the whole program and not just fail one check.
  check_book_options(s, 0);
  EXPECT_EXIT(check_book_options(s, 1), ::testing::ExitedWithCode(1),
              exactly("Error in option `--test-sheet': a test sheet is made without "
                      "input files; see `--help'\n"));
  // Without a test sheet, three input files are accepted, so the refusal above depends on the
  // option and not on the count alone.
  check_book_options(after({}, kA4Duo), 3);
}

// The names come from the option table, so an option added there without a line in the help text
// fails here, in whichever build lacks it.
TEST(LongOptions, HelpListsTheTableAndFitsTheTerminal) {
  for (const BuildProfile& p : kBuilds) {
    const std::string help = help_text(p);
    for (const std::string& name : long_option_names()) {
      const std::string option = "--" + name;
      std::size_t at = help.find(option);
      // Goes through the matches until one is a whole name or none is left. A search for `--page',
      // for example, would have to pass over `--pages'. A match at the very end of the text is
      // fine too: indexing a string at its size yields a NUL, which counts as the end of the name.
      while (at != std::string::npos) {
        // A whole name: not the start of a longer one.
        char after_name = help[at + option.size()];
        // The hyphen counts as part of a name, so `--back' would not be found in `--back-shift'.
        // The cast is needed because std::isalnum is undefined for negative char values.
        if (!(std::isalnum(static_cast<unsigned char>(after_name)) || after_name == '-'))
          break;
        at = help.find(option, at + 1);
      }
      // The position is npos here both when the name never occurs and when it occurs only as the
      // start of longer names.
      EXPECT_NE(at, std::string::npos) << option;
    }
    std::size_t start = 0;
    // Each round measures one line without its line feed, in bytes, and then moves start past that
    // line feed. Exactly 80 is still allowed.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    // start reaches the end only if the text ends in a line feed. With "a\nbc" it would stop at 2
    // while the size is 4, so this also catches a last line that the loop did not measure.
    EXPECT_EQ(start, help.size());
  }
}

}  // namespace
}  // namespace qs
