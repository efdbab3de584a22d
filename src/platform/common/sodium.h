#pragma once
// libsodium, initialised once for every caller.

namespace kivo::platform {

// Safe to call from any thread, as often as needed. Kivo cannot run without libsodium's random
// source, so a failure ends the program.
void init_sodium();

}  // namespace kivo::platform
