/*
 * Wraps libsodium's random source, setting the library up before each use.
 */
#include "platform/common/random.h"

#include <sodium.h>

#include <vector>

#include "platform/common/sodium.h"

namespace kivo::platform {

void random_bytes(void* out, std::size_t size) {
  init_sodium();
  randombytes_buf(out, size);
}

std::string random_hex(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  random_bytes(bytes.data(), size);
  // The extra byte holds the NUL that sodium_bin2hex writes. pop_back removes it, leaving 2 * size
  // digits.
  std::string hex(2 * size + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), size);
  // Wipes the raw bytes before the vector frees them.
  sodium_memzero(bytes.data(), size);
  hex.pop_back();
  return hex;
}

}  // namespace kivo::platform
