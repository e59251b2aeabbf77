// Page selection: the -p range and list forms, and which logical page
// numbers they request.
#ifndef QS_BASE_PAGESEL_H
#define QS_BASE_PAGESEL_H

#include <cstdint>

#include "base/settings.h"

namespace qs {

// Parses the value of -p into the selection, or ends the program.
void set_page_range(PageSelection& sel, const char* value, const char* arg);
// Appends the first number and every further comma-separated one.
void do_singleton_list(PageSelection& sel, const char* rest, const char* arg);

// The tests of one logical page number; the planners ask them through
// index_requested, which keeps the indices outside the document out.
int number_in_requested_range(const PageSelection& sel, std::int32_t n);
int singleton_list_requested(const PageSelection& sel);
int number_in_singleton_list(const PageSelection& sel, std::int32_t n);

}  // namespace qs

#endif
