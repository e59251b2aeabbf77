// Publication of a run's outputs is all or nothing: a rename that fails
// after an earlier one succeeded puts the earlier file back.
#include "base/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "test_util.h"

namespace qs {
namespace {

using testing_util::TempFolder;

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void write_and_close(PendingOutput& out, const std::string& bytes) {
  ASSERT_EQ(write(out.fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(out.fd);
  out.fd = -1;
}

TEST(AtomicOutput, AFailedRenameLeavesEveryFinalNameAsItWas) {
  struct stat shm;
  if (stat("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm";
  for (bool back_existed : {true, false}) {
    SCOPED_TRACE(back_existed ? "earlier back file" : "no earlier back file");
    TempFolder folder;
    const std::string back_final = folder.path() + "/book_1.ps";
    if (back_existed) folder.file("book_1.ps", "earlier back\n");
    PendingOutput back;
    PendingOutput front;
    ASSERT_TRUE(create_pending_output(back_final, back));
    write_and_close(back, "new back\n");
    ASSERT_TRUE(create_pending_output(folder.path() + "/book_2.ps", front));
    write_and_close(front, "new front\n");
    // The front file's final name on another file system: its rename fails
    // once the back file's has been done.
    front.final_path = "/dev/shm/qs-unit-" + std::to_string(getpid()) + "-book_2.ps";
    ASSERT_FALSE(exists(front.final_path));

    EXPECT_EQ(publish_pending_outputs({&back, &front}), 1);
    if (back_existed)
      EXPECT_EQ(contents(back_final), "earlier back\n");
    else
      EXPECT_FALSE(exists(back_final));
    EXPECT_FALSE(exists(front.final_path));
    EXPECT_EQ(contents(back.temp_path), "new back\n");
    EXPECT_EQ(contents(front.temp_path), "new front\n");

    discard_pending_output(back);
    discard_pending_output(front);
    EXPECT_FALSE(exists(back.temp_path));
    EXPECT_FALSE(exists(front.temp_path));
  }
}

}  // namespace
}  // namespace qs
