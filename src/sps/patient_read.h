// Reading that waits for data instead of taking a pause for the end.
//
// Standard input may be a non-blocking descriptor (a pipe set so by the
// program that feeds it): a read finds nothing yet (EAGAIN) whenever the
// writer pauses. Only a real end of input or a read error ends an input.
#ifndef QS_SPS_PATIENT_READ_H
#define QS_SPS_PATIENT_READ_H

#include <sys/types.h>

#include <cstddef>

namespace qs {

// One read: the bytes read, 0 at the end of the input, -1 (errno set) on a
// read error. Waits out interruptions and a descriptor with nothing to read
// yet.
ssize_t read_waiting(int fd, void* buffer, std::size_t size);

}  // namespace qs

#endif
