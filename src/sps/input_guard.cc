#include "sps/input_guard.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/temp_files.h"

namespace qs {

namespace {

// Filled before `begin` is set and read by the handler after it: the
// handler sees a range whole or not at all.
struct Guarded {
  std::atomic<const char*> begin{nullptr};
  std::size_t size = 0;
  char* message = nullptr;  // composed when the input is mapped
  std::size_t message_size = 0;
};

Guarded guarded[kMappedInputBudget];
int slots_used = 0;  // the high-water mark
std::vector<int> free_slots;
int guarded_count = 0;
struct sigaction previous_action;

extern "C" void on_bus_error(int sig, siginfo_t* info, void* context) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (int i = 0; i < slots_used; ++i) {
    const char* begin = guarded[i].begin.load();
    if (begin == nullptr || at < begin || at >= begin + guarded[i].size)
      continue;
    ssize_t w = write(STDERR_FILENO, guarded[i].message, guarded[i].message_size);
    (void)w;
    remove_temporaries();
    _exit(1);
  }
  // Not an input's fault: the earlier action takes it when the access
  // repeats, or at once for a signal that was sent, with what the signal
  // says of its sender.
  sigaction(sig, &previous_action, nullptr);
  if (info->si_code > 0) return;
  if ((previous_action.sa_flags & SA_SIGINFO) != 0)
    previous_action.sa_sigaction(sig, info, context);
  else
    raise(sig);
}

void install_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_bus_error;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, &previous_action);
}

}  // namespace

bool mapping_budget_left() { return guarded_count < kMappedInputBudget; }

int guard_mapped_input(const char* data, std::size_t size,
                       std::string_view name) {
  if (!mapping_budget_left()) return -1;
  install_once();
  int slot;
  if (!free_slots.empty()) {
    slot = free_slots.back();
    free_slots.pop_back();
  } else {
    slot = slots_used;
  }
  const std::string text = message_of(kInputChanged, {name});
  Guarded& g = guarded[slot];
  g.message = new char[text.size()];
  std::memcpy(g.message, text.data(), text.size());
  g.message_size = text.size();
  g.size = size;
  g.begin.store(data);
  if (slot == slots_used) ++slots_used;
  ++guarded_count;
  return slot;
}

void release_mapped_input(int slot) {
  if (slot < 0 || slot >= slots_used) return;
  Guarded& g = guarded[slot];
  if (g.begin.exchange(nullptr) == nullptr) return;
  delete[] g.message;
  g.message = nullptr;
  g.size = 0;
  free_slots.push_back(slot);
  --guarded_count;
}

void touch_input_bytes(const char* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const volatile char* p = data;
  for (std::size_t i = 0; i < size; i += page) (void)p[i];
  (void)p[size - 1];
}

}  // namespace qs
