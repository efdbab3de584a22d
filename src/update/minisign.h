#pragma once
// minisign signatures, checked with libsodium: "Ed" signs the file itself, "ED" its BLAKE2b-512
// hash; the trusted comment is bound to the signature by a second, global signature.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kivo::update {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// A public-key file ("untrusted comment: …" then the key line) or the key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
// The same, given as standard base64 of the file (the form the build setting holds).
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64);

// Checks `data` against a signature file (its four lines as minisign writes them): the key id, the
// signature over the data or its hash, the global signature over the trusted comment, and that the
// trusted comment names `file_name`, so a signature holds only for the file it was made for.
Result<void> minisign_verify(std::string_view data, std::string_view signature_file, const MinisignPublicKey& key,
                             std::string_view file_name);

// The file a trusted comment names: the value of its one "file:" field among the fields it holds
// apart with tabs, as `minisign -S` writes it by default ("timestamp:<seconds>\tfile:<name>", then
// "\thashed" for a prehashed signature). None without such a field or with more than one.
std::optional<std::string_view> signed_file_name(std::string_view trusted_comment);

}  // namespace kivo::update
