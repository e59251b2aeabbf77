// Argument files: the start-up expansion of "@name" arguments that the
// program's original platform did before main. An argument that begins with
// '@' and names a readable file other than a folder is replaced by the words
// of that file: a regular file, or a stream read to its end (a pipe,
// /dev/stdin, a process substitution such as @<(ls *.ps), a FIFO, whose
// writer is waited for); any other '@' argument stays as it is. Words are
// separated by blanks, tabs and line ends; a single or double quote runs to
// its match (or the end of the file) and is removed, and may stand inside a
// word; "" is an empty word. Expanded words are not expanded again.
// Argument 0 is kept as given.
#ifndef QS_APP_ARGFILES_H
#define QS_APP_ARGFILES_H

#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"

namespace qs {

// A stream that is the program's standard input (@/dev/stdin from a pipe)
// is read here to its end: `state` then has standard input consumed, so that
// a later "-" reads it as a second "-" does. A regular file is read by name
// and consumes nothing. Ends the run on a stream that cannot be read, or one
// longer than any list of arguments.
std::vector<std::string> expand_argument_files(int argc, char** argv,
                                               RunState& state);
// The words of an argument file's contents.
std::vector<std::string> split_argument_words(std::string_view text);

}  // namespace qs

#endif
