#pragma once
// Random bytes from libsodium's source, the one random source of the shell.
#include <cstddef>
#include <string>

namespace kivo::platform {

// Fills `size` bytes at `out`.
void random_bytes(void* out, std::size_t size);

// `size` random bytes as 2 * `size` lowercase hex digits.
std::string random_hex(std::size_t size);

}  // namespace kivo::platform
