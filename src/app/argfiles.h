// Argument files: the start-up expansion of "@name" arguments that the
// program's original platform did before main. An argument that begins with
// '@' and names a readable regular file is replaced by the words of that
// file; any other '@' argument stays as it is. Words are separated by blanks,
// tabs and line ends; a single or double quote runs to its match (or the end
// of the file) and is removed, and may stand inside a word; "" is an empty
// word. Expanded words are not expanded again. Argument 0 is kept as given.
#ifndef QS_APP_ARGFILES_H
#define QS_APP_ARGFILES_H

#include <string>
#include <string_view>
#include <vector>

namespace qs {

std::vector<std::string> expand_argument_files(int argc, char** argv);
// The words of an argument file's contents.
std::vector<std::string> split_argument_words(std::string_view text);

}  // namespace qs

#endif
