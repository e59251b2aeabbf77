// The last line of defence: a crash removes every registered temporary,
// also when the stack itself overflowed, and then goes on to the action
// that was there before.
#include "base/temp_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pdf_fixtures.h"

namespace qs {
namespace {

using pdf_testing::TempDir;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The earlier action of a fuzzer or sanitizer, as a test stands it: ends
// with status 3 when the temporary is already gone, else 4.
const char* g_temporary = nullptr;
extern "C" void earlier_action(int) { _exit(exists(g_temporary) ? 4 : 3); }

void register_new_temporary(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  CleanupSignalsBlocked blocked;
  ASSERT_GE(register_temporary(path), 0);
}

// Installs the earlier action, then the program's handlers, and registers
// a temporary at `path`.
void prepare(int sig, const std::string& path) {
  g_temporary = path.c_str();
  struct sigaction sa {};
  sa.sa_handler = earlier_action;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  install_cleanup_handlers();
  register_new_temporary(path);
}

void read_a_page_without_access() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  std::printf("%d\n", *static_cast<volatile int*>(page));
}

// Deeper than any stack: the compiler cannot know that.
volatile int g_deepest = 1 << 30;

__attribute__((noinline)) int overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == g_deepest) return frame[0];
  return overflow(depth + 1) + frame[0];
}

TEST(CrashSignals, RemoveTheTemporariesThenTheEarlierActionTakesThem) {
  TempDir dir;
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) {
    const std::string path = dir.path("raised-" + std::to_string(sig));
    EXPECT_EXIT((prepare(sig, path), raise(sig)), ::testing::ExitedWithCode(3), "")
        << "signal " << sig;
  }
  const std::string path = dir.path("fault");
  EXPECT_EXIT((prepare(SIGSEGV, path), read_a_page_without_access()),
              ::testing::ExitedWithCode(3), "");
}

TEST(CrashSignals, AStackOverflowRemovesTheTemporaries) {
  TempDir dir;
  const std::string path = dir.path("overflow");
  // The default action ends the process, or a sanitizer reports it.
  EXPECT_EXIT(
      {
        install_cleanup_handlers();
        register_new_temporary(path);
        std::printf("%d\n", overflow(0));
      },
      [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
               (WIFEXITED(status) && WEXITSTATUS(status) == 1);
      },
      "");
  EXPECT_FALSE(exists(path));
}

}  // namespace
}  // namespace qs
