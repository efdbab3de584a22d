#include "lib.h"

#include <cstdlib>

namespace kivo {

void run() { std::exit(0); }

}  // namespace kivo
