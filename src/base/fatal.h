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
// The file, then the number of bytes its content may decode to in a run.
constexpr char kPDFDecodesTooMuch[] =
    "Error: PDF file `%s' is damaged: its content streams decode to more than %s bytes\n";
// When the library does not say which of several inputs it could not read.
constexpr char kCannotReadPDFInputs[] = "Error: cannot read the PDF input files: %s\n";
// The reason the program's PDF module cannot be loaded.
constexpr char kCannotLoadPDFModule[] = "Error: cannot load the PDF module: %s\n";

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
// kFlagError for the flag argument `arg`.
[[noreturn]] void option_failure(const char* message, const char* arg);
// kFlagGarbage: `rest` is the part of `arg` that was not recognised.
[[noreturn]] void garbage_failure(const char* rest, const char* arg);
// The message (when not null), an empty line and the usage text.
[[noreturn]] void usage_failure(const std::vector<const char*>& usage_lines,
                                const char* message);

}  // namespace qs

#endif
