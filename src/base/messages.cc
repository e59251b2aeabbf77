// The formatted error exits. Each composes its message and ends through
// fatal(); only fatal.cc ends the process (and the fuzz build replaces it).
#include "base/fatal.h"

namespace qs {

std::string message_of(const char* form,
                       std::initializer_list<std::string_view> parts) {
  std::string m;
  const std::initializer_list<std::string_view>::iterator end = parts.end();
  auto next = parts.begin();
  for (const char* p = form; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && next != end) {
      m.append(next->data(), next->size());
      ++next;
      ++p;
    } else {
      m.push_back(*p);
    }
  }
  return m;
}

void fatal_with(const char* form, std::initializer_list<std::string_view> parts) {
  fatal(message_of(form, parts));
}

namespace {

bool is_long_option(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

}  // namespace

void option_failure(const char* message, const char* arg) {
  fatal_with(is_long_option(arg) ? kOptionError : kFlagError, {arg, message});
}

void garbage_failure(const char* rest, const char* arg) {
  fatal_with(is_long_option(arg) ? kOptionGarbage : kFlagGarbage, {arg, rest});
}

void usage_failure(const std::vector<const char*>& usage_lines,
                   const char* message) {
  std::string text;
  if (message != nullptr) text = std::string(message) + "\n\n";
  for (const char* line : usage_lines) text += line;
  fatal(text);
}

}  // namespace qs
