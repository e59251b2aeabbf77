// Mapped inputs: how many may be mapped, and what happens when one of them
// shrinks while it is read.
//
// A mapped file cut short by another process makes every later access past
// its new end fault with SIGBUS, in the parser or in the writer. The guard
// knows the mapped ranges; a fault inside one ends the run with an error
// naming that input (status 1, temporary outputs removed). A fault anywhere
// else keeps the action that was in place before.
#ifndef QS_SPS_INPUT_GUARD_H
#define QS_SPS_INPUT_GUARD_H

#include <cstddef>
#include <string_view>

namespace qs {

// Every mapping counts against the system's limit of about 65530 per
// process; inputs beyond this many mapped ones are read instead.
constexpr int kMappedInputBudget = 16384;

// Whether another input may be mapped.
bool mapping_budget_left();

// Guards the mapped bytes of the input of this name; returns the guard's
// slot, -1 when the budget is spent (the caller reads the input instead).
int guard_mapped_input(const char* data, std::size_t size,
                       std::string_view name);
// The range is unmapped: no longer guarded.
void release_mapped_input(int slot);

// Reads one byte of every page: a page of a guarded input that has shrunk
// faults here, and the guard ends the run. For bytes the kernel refused to
// copy (EFAULT from a write).
void touch_input_bytes(const char* data, std::size_t size);

}  // namespace qs

#endif
