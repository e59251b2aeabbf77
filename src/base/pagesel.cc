/*
 * Turns a -p value into an inclusive range or a list of single numbers, and tests numbers against
 * either. The character after the first number picks the form: a comma or the end means a list.
 * List entries add up over repeated calls.
 */
#include "base/pagesel.h"

#include "base/fatal.h"
#include "base/numbers.h"

namespace qs {

void set_page_range(PageSelection& sel, const char* value, const char* arg) {
  sel.given = true;
  const char* p = value;
  if (*p != '-') {
    sel.first_logical_page_number = checked_atoi(p, arg);
    p = skip_number(p);
    if (*p == '\0' || *p == ',') {
      do_singleton_list(sel, p, arg);
      return;
    }
  }
  if (*p != '-') option_failure(kMissingHyphen, arg);
  ++p;
  // "5-" keeps the upper bound already set, 30000 by default.
  if (*p == '\0') return;
  sel.last_logical_page_number = checked_atoi(p, arg);
  p = skip_number(p);
  if (sel.first_logical_page_number > sel.last_logical_page_number)
    option_failure(kReversed, arg);
  if (*p != '\0') garbage_failure(p, arg);
}

void do_singleton_list(PageSelection& sel, const char* rest, const char* arg) {
  if (sel.next_free_singleton >= kMaxSingletons) option_failure(kTooMany, arg);
  sel.singleton_list[sel.next_free_singleton++] = sel.first_logical_page_number;
  const char* p = rest;
  while (*p == ',') {
    ++p;
    if (sel.next_free_singleton >= kMaxSingletons) option_failure(kTooMany, arg);
    // An empty entry, as in "3,,5", fails here for want of a digit.
    sel.singleton_list[sel.next_free_singleton++] = checked_atoi(p, arg);
    p = skip_number(p);
  }
  if (*p == '-') option_failure(kRangeInList, arg);
  if (*p != '\0') garbage_failure(p, arg);
}

// A list sets the lower bound too: after "4,9" with the default upper bound, this test alone
// accepts 5.
int number_in_requested_range(const PageSelection& sel, std::int32_t n) {
  return n >= sel.first_logical_page_number &&
         n <= sel.last_logical_page_number;
}

int singleton_list_requested(const PageSelection& sel) {
  return sel.next_free_singleton > 0;
}

int number_in_singleton_list(const PageSelection& sel, std::int32_t n) {
  for (std::int32_t i = 0; i < sel.next_free_singleton; ++i)
    if (sel.singleton_list[i] == n) return 1;
  return 0;
}

}  // namespace qs
