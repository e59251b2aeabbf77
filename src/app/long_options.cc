/*
 * Parses the "--name" options from one table, which also supplies the help text and the list of
 * names. do_long_option splits an argument at its '=', finds the row, settles where the value
 * comes from and calls the row's handler. A handler either passes the value on to apply_flag under
 * a flag letter or checks it and stores it in the settings itself. Bad input ends the run through
 * fail, so code after a check can rely on the value. Rules that join several settings wait for
 * check_book_options, which needs the settings as they stand after the last option.
 */
#include "app/long_options.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/flags.h"
#include "base/fatal.h"
#include "base/numbers.h"
#include "plan/actions.h"

namespace qs {

namespace {

// The bound that kSewStationsValue and the help text name.
constexpr std::int32_t kMaxSewStations = 50;

// One use of an option: its value (null when an optional value is not
// given) and the option as given, for messages.
struct OptionCall {
  RunSettings& s;
  const BuildProfile& profile;
  const char* value;
  // Points into a string local to do_long_option, so a handler may use it for messages but must
  // not keep it.
  const char* shown;
};

// kValue accepts "=value" or the next argument. kOptionalValue accepts only "=value": in "--plan
// book.ps" the second word is left for the caller to treat as a separate argument. kNothing
// refuses any '=', even with nothing after it.
enum class Takes { kNothing, kValue, kOptionalValue };

struct LongOption {
  const char* name;
  Takes takes;
  // Gets a non-null value when `takes` is kValue and a null one when it is kNothing; with
  // kOptionalValue the handler must test for null itself.
  void (*apply)(const OptionCall& c);
  const char* synopsis;  // the left column of the help text
  // May contain line ends; help_text indents what follows them.
  const char* help;
};

// Never returns, which is why one_of needs no result after its loop, and why messages may be built
// in temporaries: they live until the call ends.
[[noreturn]] void fail(const char* reason, const char* shown) {
  fatal_with(kOptionError, {shown, reason});
}

// Matches the whole word and its case. The value must not be null, so a handler with an optional
// value tests that first.
template <typename E, std::size_t N>
E one_of(const OptionCall& c, const std::pair<const char*, E> (&words)[N],
         const char* reason) {
  for (const auto& w : words)
    if (std::strcmp(c.value, w.first) == 0) return w.second;
  fail(reason, c.shown);
}

// Inches per unit: mm, in, pt, or none for the build's unit. False for
// any other text.
bool unit_factor(std::string_view unit, const BuildProfile& profile, double& f) {
  // A missing unit takes the build's own, so "5" means 5 mm in a millimetre build and 5 inches in
  // the other.
  if (unit.empty()) unit = profile.millimetres ? "mm" : "in";
  // The last branch also catches unknown text; the return below rejects it, so `f` means something
  // only when the result is true. With pt, 36 gives 0.5 inch.
  f = unit == "mm" ? kInchesPerMillimetre : unit == "in" ? 1.0 : 1.0 / 72;
  return unit == "mm" || unit == "in" || unit == "pt";
}

// A decimal number as the flags read it, then its unit. False when `text`
// does not start with a number.
bool read_number_and_unit(const std::string& text, double& number,
                          std::string_view& unit) {
  const char* end = nullptr;
  // The second test catches text in which no number was found, where reading stopped at the first
  // character.
  if (read_decimal(text.c_str(), number, &end) != nullptr || end == text.c_str())
    return false;
  // The unit is a view into `text`, not a copy, so the caller's string must outlive it. For
  // "3.5mm" it is "mm".
  unit = std::string_view(text).substr(static_cast<std::size_t>(end - text.c_str()));
  return true;
}

// A length of a new option: a decimal number, then nothing or a unit.
bool read_length(std::string_view text, const BuildProfile& profile, double& inches) {
  // The copy gives the reader a terminated string, which a view into the middle of a value is not,
  // and keeps the characters of `unit` alive until unit_factor has seen them.
  const std::string t(text);
  std::string_view unit;
  double f = 1.0;
  if (!read_number_and_unit(t, inches, unit) || !unit_factor(unit, profile, f))
    return false;
  inches *= f;
  return true;
}

// A count of a new option: digits only, all of the value.
bool read_whole_count(const char* value, std::int32_t& n) {
  const char* end = nullptr;
  // The reader returns null on success; the test on `end` then refuses trailing text such as the
  // "x" of "5x".
  return read_count(value, n, &end) == nullptr && *end == '\0';
}

// The flag of the letter with the option's value.
template <char kLetter>
void as_flag(const OptionCall& c) {
  // Options without a value arrive here with null, and apply_flag expects a string.
  apply_flag(c.s, c.profile, kLetter, c.value != nullptr ? c.value : "", c.shown);
}

// A count as its flag reads it, but all of the value: what the flag would
// drop silently after the digits is an error here.
template <char kLetter>
void as_count_flag(const OptionCall& c) {
  std::int32_t n = 0;
  const char* end = nullptr;
  // Only a good count with text after it is refused here. A value that is no count at all goes on
  // to apply_flag, so it gets the same treatment as with the short flag.
  if (read_count(c.value, n, &end) == nullptr && *end != '\0') fail(kCountValue, c.shown);
  apply_flag(c.s, c.profile, kLetter, c.value, c.shown);
}

// A length of a flag: unitless as the flag reads it, in the build's unit;
// with mm, in or pt in that unit; anything else after the number is an
// error.
double* length_of(RunSettings& s, char letter) {
  // Any letter other than g and x yields the upward shift, so only g, x and y may be passed.
  sheet_measurements& m = s.measurements;
  return letter == 'g' ? &m.gutter : letter == 'x' ? &m.shift_x : &m.shift_y;
}

// Takes the text apart from c.value because set_shift passes one half of its value at a time.
void length_flag(const OptionCall& c, char letter, const char* value) {
  double number = 0.0;
  std::string_view unit;
  // `value` becomes a temporary string that lasts only to the end of this condition, and `unit`
  // points into it, so `unit` must not be used after this test. Without a unit, "6" goes to
  // apply_flag, which converts it from the build's unit.
  if (!read_number_and_unit(value, number, unit) || unit.empty()) {
    apply_flag(c.s, c.profile, letter, value, c.shown);
    return;
  }
  double inches = 0.0;
  // The number was already read once, so what fails here is the unit. The result is in inches and
  // is stored directly, since apply_flag would convert it again.
  if (!read_length(value, c.profile, inches)) fail(kSignedLengthValue, c.shown);
  *length_of(c.s, letter) = inches;
}

void set_gutter(const OptionCall& c) { length_flag(c, 'g', c.value); }

// X,Y: each half a length of its flag.
void set_shift(const OptionCall& c) {
  // Exactly one comma is required. "5,3mm" gives x the text "5", in the build's unit, and y the
  // text "3mm": a unit belongs to its own half only.
  const char* comma = std::strchr(c.value, ',');
  if (comma == nullptr || std::strchr(comma + 1, ',') != nullptr)
    fail(kPairValues, c.shown);
  // The first half needs its own string because in c.value it runs on into the comma; the second
  // half already ends where the value ends.
  const std::string x(c.value, comma);
  length_flag(c, 'x', x.c_str());
  length_flag(c, 'y', comma + 1);
}

// A percentage as -m reads it, with an optional "%" after it.
void set_magnify(const OptionCall& c) {
  double number = 0.0;
  std::string_view rest;
  // A named copy, because `rest` is a view into it and is still used below.
  const std::string value(c.value);
  if (read_number_and_unit(value, number, rest) && !rest.empty() && rest != "%")
    fail(kPercentValue, c.shown);
  // Cuts the sign off: for "5%" `rest` is "%" and `digits` is "5". Text that is no number leaves
  // `rest` empty and reaches apply_flag whole.
  const std::string digits = value.substr(0, value.size() - rest.size());
  apply_flag(c.s, c.profile, 'm', rest.empty() ? c.value : digits.c_str(), c.shown);
}

// A size is written in the unit of its own standard, not of the build, so "a4" gives the same
// paper in both kinds of build.
struct PaperSize {
  const char* name;
  double width, height;  // in the unit below
  bool millimetres;
};

constexpr PaperSize kPapers[] = {
    {"a4", 210, 297, true},    {"a5", 148, 210, true},     {"a3", 297, 420, true},
    {"letter", 8.5, 11, false}, {"legal", 8.5, 14, false},
};

// WIDTHxHEIGHT, one unit after both.
bool read_paper_dimensions(const OptionCall& c, double& w, double& h) {
  // Splits at the first lower-case x. "210x297mm" gives "210" and "297mm", and the mm then scales
  // both numbers; a unit after the width is refused.
  const char* x = std::strchr(c.value, 'x');
  if (x == nullptr) return false;
  const std::string width(c.value, x);
  const std::string height(x + 1);
  std::string_view rest, unit;
  double f = 1.0;
  if (!read_number_and_unit(width, w, rest) || !rest.empty() ||
      !read_number_and_unit(height, h, unit) || !unit_factor(unit, c.profile, f))
    return false;
  w *= f;
  h *= f;
  // A zero or negative side is no paper. By now `w` and `h` have been written even if the result
  // is false, which is why set_paper reads into locals.
  return w > 0 && h > 0;
}

// Names are tried before dimensions and match in either case, so "A4" works. Width and height are
// set together, in inches, and only after the value is accepted.
void set_paper(const OptionCall& c) {
  sheet_measurements& m = c.s.measurements;
  for (const PaperSize& p : kPapers) {
    if (strcasecmp(c.value, p.name) != 0) continue;
    const double f = p.millimetres ? kInchesPerMillimetre : 1.0;
    m.width = p.width * f;
    m.height = p.height * f;
    return;
  }
  double w = 0.0, h = 0.0;
  if (!read_paper_dimensions(c, w, h)) fail(kPaperValues, c.shown);
  m.width = w;
  m.height = h;
}

void set_flip(const OptionCall& c) {
  static const std::pair<const char*, Flip> kWords[] = {{"short", Flip::kShort},
                                                        {"long", Flip::kLong}};
  c.s.book.flip = one_of(c, kWords, kFlipValues);
  // Tells a flip the user asked for from the default, which the value alone cannot show.
  c.s.book.flip_given = true;
}

void set_second_pass(const OptionCall& c) {
  static const std::pair<const char*, SecondPass> kWords[] = {
      {"same", SecondPass::kSame},
      {"reversed", SecondPass::kReversed},
      {"turned", SecondPass::kTurned},
      {"reversed-turned", SecondPass::kReversedTurned}};
  c.s.book.second_pass = one_of(c, kWords, kSecondPassValues);
}

void set_back_shift(const OptionCall& c) {
  const char* comma = std::strchr(c.value, ',');
  double x = 0.0, y = 0.0;
  // Unlike set_shift this has no flag to fall back on, so both halves go through read_length. A
  // second comma needs no test of its own: in "1,2,3" the second half reads 2 and leaves ",3",
  // which is no unit. Nothing is stored until both halves are good.
  if (comma == nullptr ||
      !read_length(std::string_view(c.value, comma - c.value), c.profile, x) ||
      !read_length(comma + 1, c.profile, y))
    fail(kPairValues, c.shown);
  c.s.book.back_shift_x = x;
  c.s.book.back_shift_y = y;
}

void set_test_sheet(const OptionCall& c) {
  static const std::pair<const char*, TestSheet> kWords[] = {{"pdf", TestSheet::kPDF},
                                                             {"ps", TestSheet::kPS}};
  // A plain --test-sheet has a null value, which one_of could not compare.
  c.s.book.test_sheet =
      c.value == nullptr ? TestSheet::kPDF : one_of(c, kWords, kTestSheetValues);
}

// A plain --plan asks for the printed plan only; a file name adds the drawing.
void set_plan(const OptionCall& c) {
  c.s.book.plan = true;
  if (c.value == nullptr) return;
  const std::string_view file(c.value);
  // The name needs at least one character before the suffix: "a.svg" passes, ".svg" does not. The
  // length test must come first, because the subtraction below it is unsigned and would wrap on a
  // shorter name. The suffix has to be in lower case.
  constexpr std::string_view kSuffix = ".svg";
  if (file.size() <= kSuffix.size() ||
      file.substr(file.size() - kSuffix.size()) != kSuffix)
    fail(kPlanFileName, c.shown);
  c.s.book.plan_svg = c.value;
}

void set_rtl(const OptionCall& c) { c.s.book.rtl = true; }

void set_keep_last(const OptionCall& c) {
  // Checks only the form of the number; whether it suits the document is tested by check_keep_last
  // in run_book, once the pages are known.
  if (!read_whole_count(c.value, c.s.book.keep_last)) fail(kCountValue, c.shown);
}

void set_creep(const OptionCall& c) {
  double t = 0.0;
  // Zero is accepted, a negative thickness is not.
  if (!read_length(c.value, c.profile, t) || t < 0) fail(kLengthValue, c.shown);
  c.s.book.creep = t;
  // Keeps the value as the user typed it next to the thickness in inches.
  c.s.book.creep_given = c.value;
}

void set_marks(const OptionCall& c) {
  static const std::pair<const char*, unsigned> kWords[] = {
      {"fold", kMarkFold}, {"cut", kMarkCut}, {"sew", kMarkSew}, {"collate", kMarkCollate}};
  // Collected apart and assigned at the end, so a second --marks replaces the first list and does
  // not add to it. A word given twice sets the same bit again and changes nothing.
  unsigned marks = 0;
  for (const char* p = c.value;; ++p) {
    // The word ends at the next comma or at the end of the value, so "fold,sew" takes two rounds.
    const char* end = p + std::strcspn(p, ",");
    const std::string word(p, end);
    unsigned bit = 0;
    for (const auto& w : kWords)
      if (word == w.first) bit = w.second;
    // An empty word matches nothing either, so "fold," fails in its second round.
    if (bit == 0) fail(message_of(kUnknownMark, {word}).c_str(), c.shown);
    marks |= bit;
    if (*end == '\0') break;
    // Leaves `p` on the comma; the loop's increment steps over it.
    p = end;
  }
  c.s.book.marks = marks;
}

void set_sew_stations(const OptionCall& c) {
  std::int32_t n = 0;
  if (!read_whole_count(c.value, n) || n < 1 || n > kMaxSewStations)
    fail(kSewStationsValue, c.shown);
  c.s.book.sew_stations = n;
}

// Acts as soon as the option is reached, so arguments after it are not looked at.
void show_help(const OptionCall& c) { do_help_or_version(c.profile, "--help"); }
void show_version(const OptionCall& c) { do_help_or_version(c.profile, "--version"); }

// One row is enough to make an option parse, appear in the help text and be listed by
// long_option_names. The order of the rows is the order of the help text. A row with kNothing
// needs a handler that does not read the value, or one such as as_flag that copes with null.
constexpr LongOption kOptions[] = {
    {"sheets", Takes::kValue, as_count_flag<'s'>, "-sN, --sheets N",
     "signatures of at most N sheets (B)"},
    {"before", Takes::kValue, as_count_flag<'b'>, "-bN, --before N",
     "N blank pages before the text"},
    {"after", Takes::kValue, as_count_flag<'a'>, "-aN, --after N",
     "at least N blank pages after the text"},
    {"pages", Takes::kValue, as_flag<'p'>, "-pLIST, --pages LIST",
     "only the signatures of pages N1-N2, or the\nsheets of pages N1,N2,..."},
    {"output", Takes::kValue, as_flag<'o'>, "-oNAME, --output NAME",
     "output files named after NAME instead of psprint"},
    {"one-file", Takes::kNothing, as_flag<'d'>, "-d, --one-file",
     "one output file, both sides of each sheet in turn"},
    {"two-files", Takes::kNothing, as_flag<'2'>, "-2, --two-files",
     "two files: print _1 first, _2 on the other side"},
    {"paper", Takes::kValue, set_paper, "-wW -hH, --paper SIZE",
     "the paper W wide and H high, or a4, a5, a3,\nletter, legal or WIDTHxHEIGHT[mm|in|pt]"},
    {"gutter", Takes::kValue, set_gutter, "-gX, --gutter X", "the gutter widened by X"},
    {"shift", Takes::kValue, set_shift, "-xX -yY, --shift X,Y",
     "the printed area moved X to the right and Y up"},
    {"magnify", Takes::kValue, set_magnify, "-mP, --magnify P",
     "the pages enlarged by P percent (less if negative)"},
    {"left-upside-down", Takes::kNothing, as_flag<'l'>, "-l, --left-upside-down",
     "every left page upside down (for landscape pages)"},
    {"right-upside-down", Takes::kNothing, as_flag<'r'>, "-r, --right-upside-down",
     "every right page upside down"},
    {"flip", Takes::kValue, set_flip, "--flip short|long",
     "how the sheet turns between its sides on a\nduplex printer: about its short or long edge"},
    {"second-pass", Takes::kValue, set_second_pass, "--second-pass MODE",
     "how the back file's sides go to the printer:\nsame, reversed, turned or reversed-turned"},
    {"back-shift", Takes::kValue, set_back_shift, "--back-shift X,Y",
     "the sides printed second only moved X to the\nright and Y up"},
    {"test-sheet", Takes::kOptionalValue, set_test_sheet, "--test-sheet[=pdf|ps]",
     "a test sheet for the printer instead of a book\n(PDF unless ps); no input file"},
    {"plan", Takes::kOptionalValue, set_plan, "--plan[=FILE.svg]",
     "the plan of the sheets printed (and drawn in\nFILE.svg) instead of the book"},
    {"rtl", Takes::kNothing, set_rtl, "--rtl", "a right-to-left book"},
    {"keep-last", Takes::kValue, set_keep_last, "--keep-last N",
     "the last N pages stay the last pages of the book"},
    {"creep", Takes::kValue, set_creep, "--creep T",
     "the thickness T of a sheet, for shingling"},
    {"marks", Takes::kValue, set_marks, "--marks LIST",
     "marks drawn: any of fold, cut, sew, collate,\nseparated by commas"},
    {"sew-stations", Takes::kValue, set_sew_stations, "--sew-stations N",
     "N sewing stations for the sew marks, 1 to 50"},
    {"help", Takes::kNothing, show_help, "--help", "this text"},
    {"version", Takes::kNothing, show_version, "--version", "the program's version"},
};

// Only the full name matches, without its dashes; a shortened name gives null, which
// do_long_option reports as unknown.
const LongOption* find_long_option(std::string_view name) {
  for (const LongOption& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// The installed name of an action in a build: book-a4, glue-letter-solo.
std::string installed_name(const char* action, const BuildProfile& p) {
  return std::string(action) + (p.millimetres ? "-a4" : "-letter") +
         (p.one_file ? "-solo" : "");
}

// "4 blank pages before the text, at least 4 after" from the action's row.
std::string blank_pages(char letter) {
  // The result is used without a test, so the letter must be one that find_action knows. Reading
  // the counts from the action's row keeps the help text in step with the table.
  const Action& a = *find_action(letter);
  if (a.empty_pages_before == 0 && a.empty_pages_after == 0)
    return "no blank pages before or after the text";
  return std::to_string(a.empty_pages_before) + " blank pages before the text, at least " +
         std::to_string(a.empty_pages_after) + " after";
}

void add_actions(std::string& t, const BuildProfile& p) {
  static const struct {
    char letter;
    const char* name;
    const char* what;
  } kRows[] = {
      {'B', "book", "bound book: signatures of nested sheets, sewn"},
      {'C', "copy", "copy: one page a side, unchanged"},
      {'F', "folder", "folder book: four pages a sheet, the sheets in turn"},
      {'G', "glue", "glued book: sheets cut at the fold, glued"},
  };
  t += "Actions, by the program's name (its first letter) or a first -B, -C, -F or -G:\n";
  for (const auto& r : kRows) {
    std::string line = "  " + installed_name(r.name, p);
    // Pads to column 22; the dash, letter and two blanks after it make 26, the indent of the lines
    // below. A name that filled more than 22 columns would be cut off here.
    line.resize(22, ' ');
    const std::string indent(26, ' ');
    t += line + "-" + r.letter + "  " + r.what + ";\n" + indent + blank_pages(r.letter);
    // Only the bound book quotes a signature size. The row holds pages, so it is divided by four
    // to give sheets, the reverse of what -s does.
    if (r.letter == 'B')
      t += ";\n" + indent + std::to_string(find_action('B')->npages_in_signature / 4) +
           " sheets a signature";
    t += "\n";
  }
}

void add_outputs(std::string& t, const BuildProfile& p) {
  if (p.one_file)
    t += "Output: one file, psprint.ps (psprint.pdf for PDF inputs), both sides of\n"
         "each sheet in turn, for a duplex printer; -2 writes two files.\n";
  else
    t += "Output: two files, psprint_1.ps and psprint_2.ps (.pdf for PDF inputs):\n"
         "print psprint_1 first, then psprint_2 on the other side of the paper;\n"
         "-d writes one file, psprint.ps, for a duplex printer.\n";
  t += "The first sheet printed is the innermost sheet of the first signature (B),\n"
       "or the sheet of the first pages (C, F, G).\n\n";
  // These sizes are fixed text, not read from the settings, so a new default paper has to be
  // entered here too.
  t += p.millimetres
           ? "Lengths are in millimetres, the paper is A4 (210.2 x 297.3 mm), unless set.\n"
           : "Lengths are in inches, the paper is Letter (8.5 x 11 in), unless set.\n";
  t += "A length of a long option may end in mm, in or pt. A long option's value\n"
       "follows `=' or is the next argument; the values in [=...] only follow `='.\n";
}

}  // namespace

std::string help_text(const BuildProfile& p) {
  std::string t = "Usage: " + installed_name("book", p) +
                  " [options] file ...   (or copy-, folder-, glue-)\n"
                  "       quirestitch-" + (p.millimetres ? "a4" : "letter") +
                  (p.one_file ? "-solo" : "-duo") + " -B|-C|-F|-G [options] file ...\n"
                  "Imposes PDF or DSC PostScript documents for printing books: two pages a\n"
                  "sheet side, in the order the binding needs. Several inputs make one book;\n"
                  "`-' is standard input.\n\n";
  add_actions(t, p);
  t += "\n";
  add_outputs(t, p);
  t += "\nOptions:\n";
  for (const LongOption& o : kOptions) {
    std::string line = std::string("  ") + o.synopsis;
    // The help column starts at 28, so a left column of up to 27 characters leaves at least one
    // blank. A longer one gets a line end and then 28 blanks: 28 characters become 29 with the
    // line end and are filled to 57, which puts the help text at column 28 of the next line.
    if (line.size() > 27) line += "\n";
    line.resize(line.size() > 27 ? line.size() + 28 : 28, ' ');
    for (const char* h = o.help; *h != '\0'; ++h)
      line += *h == '\n' ? "\n" + std::string(28, ' ') : std::string(1, *h);
    t += line + "\n";
  }
  return t;
}

std::size_t do_long_option(RunSettings& s, const BuildProfile& profile,
                           const char* arg, const char* next) {
  const char* name = arg + 2;
  // Splits at the first '=', so a value may itself contain one. "--pages=1-4" gives the key
  // "pages" and the value "1-4"; "--pages=" gives an empty value, which is not null and is left to
  // the handler to judge.
  const char* eq = std::strchr(name, '=');
  const std::string_view key(name, eq != nullptr ? eq - name : std::strlen(name));
  const LongOption* o = find_long_option(key);
  if (o == nullptr) fail(kUnknownOption, ("--" + std::string(key)).c_str());
  std::string shown = arg;
  const char* value = eq != nullptr ? eq + 1 : nullptr;
  std::size_t used = 1;
  if (o->takes == Takes::kNothing && eq != nullptr) fail(kNoValueTaken, arg);
  // The next argument is taken whatever it looks like, so "--shift -2,3" works with its leading
  // minus. By the same rule "--output --plan" names the output "--plan". `shown` then holds both
  // words, so a message quotes the option as it was typed.
  if (o->takes == Takes::kValue && eq == nullptr) {
    if (next == nullptr) fail(kValueMissing, arg);
    value = next;
    shown += ' ';
    shown += next;
    used = 2;
  }
  // `value` points into the caller's arguments and `shown` into the local string above. An option
  // such as --help ends the program inside this call.
  o->apply(OptionCall{s, profile, value, shown.c_str()});
  return used;
}

// Call it after the last flag: a later -2 or -d can still change whether --second-pass is allowed,
// so the handlers cannot decide this themselves. `inputs` is the number of input files, which must
// be zero for a test sheet.
void check_book_options(const RunSettings& s, std::size_t inputs) {
  if (s.book.test_sheet != TestSheet::kNone && inputs > 0)
    fail(kTestSheetInput, "--test-sheet");
  // One file is printed by a duplex unit: there is no second pass.
  if (s.d_flag != 0 && s.book.second_pass != SecondPass::kSame)
    fail(kSecondPassTwoFiles, "--second-pass");
}

// The names come without their dashes, in table order.
std::vector<std::string> long_option_names() {
  std::vector<std::string> names;
  for (const LongOption& o : kOptions) names.push_back(o.name);
  return names;
}

}  // namespace qs
