#include "base/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/fatal.h"

namespace qs {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest decimal floating-point prefix, 0 when it has no digit.
std::size_t decimal_prefix(const char* t) {
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  std::size_t digits = 0;
  while (is_digit(t[i])) ++i, ++digits;
  if (t[i] == '.') {
    ++i;
    while (is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (t[i] == 'e' || t[i] == 'E') {
    std::size_t j = i + 1;
    if (t[j] == '+' || t[j] == '-') ++j;
    if (is_digit(t[j])) {
      while (is_digit(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

const char* skip_number(const char* text) {
  while (is_digit(*text)) ++text;
  return text;
}

std::int32_t checked_atoi(const char* value, const char* arg) {
  if (!is_digit(*value)) option_failure(kNumberMissing, arg);
  std::int64_t n = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  for (const char* p = value; is_digit(*p); ++p) {
    n = n * 10 + (*p - '0');
    if (n > kMax) return static_cast<std::int32_t>(kMax);
  }
  return static_cast<std::int32_t>(n);
}

double checked_atod(const char* value, const char* arg) {
  char c = *value;
  if (!(is_digit(c) || c == '+' || c == '-' || c == '.'))
    option_failure(kDecimalMissing, arg);
  std::size_t n = decimal_prefix(value);
  if (n == 0) return 0.0;
  std::string prefix(value, n);
  double d = std::strtod(prefix.c_str(), nullptr);
  if (std::isinf(d)) option_failure(kDecimalRange, arg);
  return d;
}

}  // namespace qs
