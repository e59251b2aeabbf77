// Output files that appear whole or not at all.
//
// Each output is written to a new temporary in the folder of its final
// name, created exclusively, so that nothing already there (a planted
// symlink or FIFO, another run's temporary) is opened or followed. When
// every output of the run is complete, the temporaries are renamed to their
// final names under the folder's lock, so that two runs in one folder never
// publish a mixed pair. On any failure nothing final is touched.
#ifndef QS_BASE_ATOMIC_OUTPUT_H
#define QS_BASE_ATOMIC_OUTPUT_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qs {

// One output between its creation and its publication; a temporary that is
// not published is removed when its owner goes (also when an exception
// passes).
struct PendingOutput {
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();

  std::string final_path;
  std::string temp_path;
  int fd = -1;    // open for writing until the caller takes it over
  int slot = -1;  // in the registry of temporaries; -1 once published
};

// Whether the final name can be taken: it is not a folder, the system
// accepts the name, and it is not another user's name in a sticky folder.
bool final_name_usable(const std::string& final_path);

// Checks the final name and creates the temporary next to it, mode 0666 less
// the umask. False when the output cannot be created; nothing is left.
bool create_pending_output(const std::string& final_path, PendingOutput& out);

// Removes the temporary; closes its descriptor if it is still held here.
void discard_pending_output(PendingOutput& out);

// Renames the closed temporaries to their final names in the order given
// (the front file last). Returns -1 when all are published, else the index
// of the output whose final name cannot be taken; then no final name has
// changed and the temporaries are still there.
int publish_pending_outputs(const std::vector<PendingOutput*>& outputs);

// One input, as it was opened: device and inode, and the name it was given
// ("-" for standard input, which only has the identity).
struct InputIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  std::string path;
};

// Whether the final name is one of the inputs: the same file (through any
// link or spelling), or, when nothing by that name exists, the same path.
bool names_an_input(const std::string& final_path,
                    const std::vector<InputIdentity>& inputs);

}  // namespace qs

#endif
