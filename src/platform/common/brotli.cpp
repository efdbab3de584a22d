/*
 * Decompresses a whole brotli stream in memory, appending output 64 KiB at a time.
 */
#include "platform/common/brotli.h"

#include <brotli/decode.h>

#include <cstdint>

namespace kivo::platform {

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  std::string out;
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  size_t in_left = compressed.size();
  auto* in = reinterpret_cast<const uint8_t*>(compressed.data());
  BrotliDecoderResult r;
  // Loops while the decoder reports a full output buffer. Any other result ends the loop, and only
  // SUCCESS yields the bytes, so truncated input, which gives NEEDS_MORE_INPUT, also returns
  // nothing.
  do {
    uint8_t buf[65536];
    size_t out_left = sizeof buf;
    uint8_t* next = buf;
    r = BrotliDecoderDecompressStream(st, &in_left, &in, &out_left, &next, nullptr);
    out.append(reinterpret_cast<char*>(buf), next - buf);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace kivo::platform
