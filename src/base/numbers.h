// The number grammars of the flags and the page selection, one function
// each, with its clamping and its first-character rule; `arg` is the whole
// flag argument, for the message when the value does not start right.
#ifndef QS_BASE_NUMBERS_H
#define QS_BASE_NUMBERS_H

#include <cstdint>

namespace qs {

// A count: digits only, saturating at 2147483647; "number missing" unless
// the value starts with a digit.
std::int32_t checked_atoi(const char* value, const char* arg);
// A decimal number: optional sign, digits, point, fraction, exponent; only
// the longest such prefix counts.
double checked_atod(const char* value, const char* arg);
// The same two grammars without the exit: each returns null and sets `n`
// or `d`, or returns the reason (kNumberMissing, kDecimalMissing,
// kDecimalRange). `end`, when given, is set past the characters read.
const char* read_count(const char* value, std::int32_t& n,
                       const char** end = nullptr);
const char* read_decimal(const char* value, double& d,
                         const char** end = nullptr);
// The first position of `text` that is not a digit.
const char* skip_number(const char* text);

}  // namespace qs

#endif
