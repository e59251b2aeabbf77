// Page selection: the -p range and list forms, and which physical page
// indices they request.
#ifndef QS_RUN_PAGESEL_H
#define QS_RUN_PAGESEL_H

#include <cstdint>

#include "run/settings.h"
#include "sps/document.h"

namespace qs {

// Parses the value of -p into the selection, or ends the program.
void set_page_range(PageSelection& sel, const char* value, const char* arg);
// Appends the first number and every further comma-separated one.
void do_singleton_list(PageSelection& sel, const char* rest, const char* arg);

int index_in_requested_range(const PageSelection& sel, const SPS_doc& doc,
                             std::int64_t index);
int singleton_list_requested(const PageSelection& sel);
int index_in_singleton_list(const PageSelection& sel, const SPS_doc& doc,
                            std::int64_t index);

}  // namespace qs

#endif
