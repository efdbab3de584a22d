#include "platform/common/base64.h"

#include <algorithm>

#include <openssl/evp.h>
#include <sodium.h>

namespace kivo::platform {

// Encoding is OpenSSL's: libsodium's constant-time encoder takes half a second for a 50 MB torrent.
// Nothing encoded here is exposed to someone who could time it: the engine password's key is written
// once, to a file only the user may read.
std::string base64_encode(std::string_view bytes) {
  // Whole groups of three bytes per call, each within the int the call takes.
  constexpr std::size_t CHUNK = std::size_t{3} << 24;
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK) {
    const std::size_t n = std::min(CHUNK, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // No end pointer: anything left unparsed fails the call.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace kivo::platform
