// One deliverable of the program: the build settings come from
// QS_MILLIMETRES and QS_ONE_FILE.
#include "run/quirestitch.h"

#ifndef QS_MILLIMETRES
#error "QS_MILLIMETRES must be defined"
#endif
#ifndef QS_ONE_FILE
#error "QS_ONE_FILE must be defined"
#endif

int main(int argc, char** argv) {
  constexpr qs::BuildProfile kProfile{QS_MILLIMETRES != 0, QS_ONE_FILE != 0};
  return qs::run(argc, argv, kProfile);
}
