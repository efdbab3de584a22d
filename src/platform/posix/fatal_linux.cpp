/*
 * Flushes stdout, writes the message and a newline to stderr, then ends the process at once with
 * status 101.
 */
#include "platform/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kivo::platform {

void fatal(std::string_view message) {
  std::string line(message);
  line += "\n";
  std::fflush(stdout);
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  _exit(101);
}

}  // namespace kivo::platform
