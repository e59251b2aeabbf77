/*
 * Scans flag values by hand and reports a bad start or an infinite result as a reason. The read
 * functions hold the grammars and return null on success; the checked ones pass a reason to
 * option_failure with the whole flag argument. Text after the number is no error here: callers
 * find it through `end` or skip_number.
 */
#include "base/numbers.h"

#include <algorithm>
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
    // The exponent counts only with a digit in it: "2e+" has length 1, "2e+3" length 4.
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

const char* read_count(const char* value, std::int32_t& n, const char** end) {
  if (!is_digit(*value)) return kNumberMissing;
  std::int64_t v = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const char* p = value;
  // Capping at 2147483648 on each step keeps v * 10 + 9 inside 64 bits, however many digits
  // follow.
  for (; is_digit(*p); ++p) v = std::min(v * 10 + (*p - '0'), kMax + 1);
  n = static_cast<std::int32_t>(std::min(v, kMax));
  if (end != nullptr) *end = p;
  return nullptr;
}

const char* read_decimal(const char* value, double& d, const char** end) {
  char c = *value;
  if (!(is_digit(c) || c == '+' || c == '-' || c == '.')) return kDecimalMissing;
  std::size_t n = decimal_prefix(value);
  d = 0.0;
  // strtod sees the prefix alone, so "0x10" gives 0, not 16; a lone sign or point leaves 0.
  if (n != 0) d = std::strtod(std::string(value, n).c_str(), nullptr);
  if (std::isinf(d)) return kDecimalRange;
  if (end != nullptr) *end = value + n;
  return nullptr;
}

std::int32_t checked_atoi(const char* value, const char* arg) {
  std::int32_t n = 0;
  if (const char* reason = read_count(value, n)) option_failure(reason, arg);
  return n;
}

double checked_atod(const char* value, const char* arg) {
  double d = 0.0;
  if (const char* reason = read_decimal(value, d)) option_failure(reason, arg);
  return d;
}

}  // namespace qs
