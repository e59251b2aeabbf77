// The program's two exit statuses, the text of every error message it can
// give, and the one way it stops on an error: the message on standard error,
// then status 1. In a message form "%s" stands for a name or text that
// fatal_with() puts in, in turn, byte for byte.
#ifndef QS_BASE_FATAL_H
#define QS_BASE_FATAL_H

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// Usage errors: the message, an empty line and the usage text.
constexpr char kBadAction[] = "Action indicator is not B, C, G or F";
constexpr char kNoFiles[] = "There are no files to process";
constexpr char kUnknownFlag[] = "Unknown flag";

// Flag errors: the flag, then one of the reasons below.
constexpr char kFlagError[] = "Error in flag `%s': %s\n";
constexpr char kFlagGarbage[] =
    "Error in flag `%s': the part `%s' cannot be recognized\n";
constexpr char kNumberMissing[] = "number missing";
constexpr char kDecimalMissing[] = "decimal number missing";
constexpr char kDecimalRange[] = "decimal number out of range";
constexpr char kMissingFileName[] = "missing file name";
constexpr char kMissingHyphen[] = "missing hyphen after first number";
constexpr char kReversed[] = "numbers in the range are reversed";
constexpr char kTooMany[] = "too many page numbers";
constexpr char kRangeInList[] = "page range in page list";

// Long option errors: the option as given ("--name=value", or "--name value"
// when the value was the next argument), then one of the reasons below, or
// one of the flag reasons above when the value has the grammar of a flag.
constexpr char kOptionError[] = "Error in option `%s': %s; see `--help'\n";
constexpr char kOptionGarbage[] =
    "Error in option `%s': the part `%s' cannot be recognized; see `--help'\n";
constexpr char kUnknownOption[] = "unknown option";
constexpr char kValueMissing[] = "a value is missing";
constexpr char kNoValueTaken[] = "the option takes no value";
constexpr char kFlipValues[] = "the value must be short or long";
constexpr char kSecondPassValues[] =
    "the value must be same, reversed, turned or reversed-turned";
constexpr char kTestSheetValues[] = "the value must be pdf or ps";
constexpr char kPaperValues[] =
    "the value must be a4, a5, a3, letter, legal or WIDTHxHEIGHT[mm|in|pt]";
constexpr char kPairValues[] = "the value must be two lengths X,Y";
constexpr char kLengthValue[] = "the value must be a length of 0 or more";
constexpr char kCountValue[] = "the value must be a whole number of 0 or more";
constexpr char kSignedLengthValue[] =
    "the value must be a length, in mm, in or pt or in the build's unit";
constexpr char kPercentValue[] = "the value must be a number of percent";
constexpr char kSewStationsValue[] = "the value must be a whole number from 1 to 50";
constexpr char kPlanFileName[] = "the file name must end in .svg";
// The word of the list that is no mark.
constexpr char kUnknownMark[] = "unknown mark `%s' (marks: fold, cut, sew, collate)";
constexpr char kTestSheetInput[] = "a test sheet is made without input files";
// Argument files that are streams (a pipe, a device): the path after '@'.
constexpr char kCannotReadArgumentFile[] =
    "Error: cannot read argument file `%s': %s\n";
// One longer than kArgumentFileLimit bytes: an endless device, not a list.
constexpr char kArgumentFileTooLong[] =
    "Error: argument file `%s' is longer than 64 MiB\n";
constexpr char kSecondPassTwoFiles[] = "the option applies to two-file books (-2)";

// Inputs.
constexpr char kCannotOpenInput[] = "Error: cannot open input file `%s': %s\n";
constexpr char kCannotReadInput[] = "Error: cannot read input file `%s': %s\n";
// A mapped input cut short by another process while the run reads it.
constexpr char kInputChanged[] = "Error: input file `%s' changed while it was read\n";
constexpr char kReadError[] = "Error while reading PostScript file `%s':\n%s\n";
constexpr char kNotSPS[] =
    "Error: input file `%s' is not a Structured PostScript file\n";
constexpr char kNoPages[] =
    "Error: the input contains no pages, or is not Structured PostScript\n";
constexpr char kNoMemoryToCombine[] =
    "Error: insufficient memory to combine the PostScript files";
// The reader's error text (in kReadError) when memory runs out.
constexpr char kOutOfMemory[] = "out of memory";
constexpr char kEofInNested[] = "end of file inside nested document";

// PDF inputs.
constexpr char kCannotMerge[] =
    "Error: cannot merge PDF file `%s' with PostScript file `%s'\n";
constexpr char kPDFEncrypted[] = "Error: PDF file `%s' is encrypted\n";
// The file, then the library's reason.
constexpr char kCannotReadPDF[] = "Error: cannot read PDF file `%s': %s\n";
// A tree or an object graph deeper than the program walks: the library
// would recurse through it.
constexpr char kPDFTreeTooDeep[] =
    "Error: PDF file `%s' is damaged: its page tree is nested too deeply\n";
constexpr char kPDFObjectsTooDeep[] =
    "Error: PDF file `%s' is damaged: its objects are nested too deeply\n";
// The file, then the page's position in it.
constexpr char kPDFBoxOutOfRange[] =
    "Error: PDF file `%s' is damaged: the box of page %s is out of range\n";
constexpr char kPDFNoPages[] = "Error: PDF file `%s' has no pages\n";
// The file, then the number of bytes its content may decode to in a run.
constexpr char kPDFDecodesTooMuch[] =
    "Error: PDF file `%s' is damaged: its content streams decode to more than %s bytes\n";
// When the library does not say which of several inputs it could not read.
constexpr char kCannotReadPDFInputs[] = "Error: cannot read the PDF input files: %s\n";
// The reason the program's PDF module cannot be loaded.
constexpr char kCannotLoadPDFModule[] = "Error: cannot load the PDF module: %s\n";
// The reasons, for the module's file or a folder (`%s') on its path.
constexpr char kModuleMissing[] =
    "it is neither in module/ nor in ../lib/quirestitch/ beside the program";
constexpr char kModuleNotBuiltIn[] = "this program was built without it";
constexpr char kModuleNotRegular[] = "it is not a regular file";
constexpr char kModuleForeign[] = "it belongs to another user";
constexpr char kModuleWritable[] = "it may be written by other users";
constexpr char kModuleFolderWritable[] = "its folder `%s' may be written by other users";
constexpr char kModuleOtherBuild[] = "it belongs to another build";

// The document, against the flags: --keep-last's number, then the pages.
constexpr char kKeepLastTooMany[] =
    "Error: --keep-last=%s asks for more pages than the input has (%s)\n";
// The creep as given, the largest move, and a quarter of a half's width,
// each with its unit.
constexpr char kCreepTooLarge[] =
    "Error: --creep=%s moves the pages of an innermost sheet by %s, more than"
    " a quarter of their half (%s)\n";

// Outputs.
constexpr char kCannotCreateOutput[] = "Error: cannot create output file `%s'\n";
constexpr char kWriteErrorRemoved[] = "Error: write error on `%s'; file removed\n";
constexpr char kOutputIsInput[] = "Error: output file `%s' is also an input file\n";
// Followed by the system's reason on a line of its own.
constexpr char kStdoutWriteError[] = "Error: write error on standard output\n";
// Written for every failed write of an output; the run goes on to the close.
constexpr char kWriteError[] = ">>>> write error while writing PostScript <<<<\n";

// The run: memory that ran out outside the reader and the merge.
constexpr char kRunOutOfMemory[] = "Error: out of memory\n";
// Any other failure the run did not expect, with what it says of itself.
constexpr char kRunFailed[] = "Error: the run failed: %s\n";
// Its text for an exception that says nothing of itself.
constexpr char kUnknownFailure[] = "unknown exception";

// Internal consistency failures.
constexpr char kPagesLost[] = ">>>> PROGRAM ERROR: pages lost\n";
constexpr char kSignatureSize[] =
    ">>>> PROGRAM ERROR: signature size not multiple of 4\n";
constexpr char kBadPattern[] = ">>>> PROGRAM ERROR: PS type pattern /%s/ in error: %s\n";
constexpr char kLongReplacement[] =
    ">>>> REPLACEMENT ERROR: replacement of commands is longer than commands\n";

// The form with each "%s" replaced by the next of `parts`.
std::string message_of(const char* form,
                       std::initializer_list<std::string_view> parts);

// Ends the program with status 1 (standard output flushed first).
[[noreturn]] void exit_failure();
// Ends the program with status 0 once standard output is written out, or
// with status 1 when it cannot be.
[[noreturn]] void exit_success();
// Writes the message on standard error as it stands, then ends with status 1.
[[noreturn]] void fatal(std::string_view message);
// fatal(message_of(form, parts)).
[[noreturn]] void fatal_with(const char* form,
                             std::initializer_list<std::string_view> parts);
// kFlagError for the flag argument `arg`; kOptionError when `arg` is a long
// option (it starts with "--"), so the number grammars serve both.
[[noreturn]] void option_failure(const char* message, const char* arg);
// kFlagGarbage (kOptionGarbage for a long option): `rest` is the part of
// `arg` that was not recognised.
[[noreturn]] void garbage_failure(const char* rest, const char* arg);
// The message (when not null), an empty line and the usage text.
[[noreturn]] void usage_failure(const std::vector<const char*>& usage_lines,
                                const char* message);

}  // namespace qs

#endif
