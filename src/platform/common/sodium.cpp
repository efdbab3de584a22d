/*
 * Stops the program if libsodium cannot be initialised.
 */
#include "platform/common/sodium.h"

#include <sodium.h>

#include "platform/fatal.h"

namespace kivo::platform {

void init_sodium() {
  if (sodium_init() < 0) fatal("cannot initialise libsodium");
}

}  // namespace kivo::platform
