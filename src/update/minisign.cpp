/*
 * Parses minisign public keys and checks minisign signatures with libsodium Ed25519. A key line
 * decodes to 42 bytes: the "Ed" tag, an 8-byte key id and the 32-byte key. A signature line
 * decodes to 74 bytes laid out the same way, with a 64-byte signature. minisign_verify checks, in
 * order, the key id, the signature over the data or its hash, and the global signature over
 * signature plus trusted comment. Last, it checks that the comment's file field, found by
 * signed_file_name, names the expected file.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "platform/common/base64.h"
#include "platform/common/sodium.h"

namespace kivo::update {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A carriage return before the newline is cut so prefix and base64 checks see bare text; a
    // final newline adds no empty line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Standard base64 (padded) to bytes; the error names what was being decoded.
Result<std::string> decode_base64(std::string_view text, std::string_view what) {
  if (auto bytes = platform::base64_decode(text)) return std::move(*bytes);
  return err(std::string(what) + " is not valid base64");
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  std::string_view line = lines.empty() ? std::string_view() : lines[0];
  // The untrusted comment is skipped when present; otherwise the first line is taken as the key
  // line.
  if (line.starts_with(UNTRUSTED_PREFIX)) line = lines.size() > 1 ? lines[1] : std::string_view();
  auto raw = decode_base64(line, "the update public key");
  if (!raw) return err(raw.error());
  if (raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return err("the update public key is not a minisign key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64) {
  auto file = decode_base64(base64, "the update public key");
  if (!file) return err(file.error());
  return parse_minisign_public_key(*file);
}

std::optional<std::string_view> signed_file_name(std::string_view trusted_comment) {
  constexpr std::string_view FILE_FIELD = "file:";
  std::optional<std::string_view> found;
  for (;;) {
    const auto tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(FILE_FIELD)) {
      // A second "file:" field makes the result none rather than picking one, so one comment
      // cannot name two files.
      if (found) return std::nullopt;
      found = field.substr(FILE_FIELD.size());
    }
    if (tab == std::string_view::npos) return found;
    trusted_comment.remove_prefix(tab + 1);
  }
}

Result<void> minisign_verify(std::string_view data, std::string_view signature_file, const MinisignPublicKey& key,
                             std::string_view file_name) {
  platform::init_sodium();
  const auto lines = split_lines(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
    return err("the signature is not a minisign signature");
  auto sig = decode_base64(lines[1], "the signature");
  if (!sig) return err(sig.error());
  auto global = decode_base64(lines[3], "the signature's trusted comment");
  if (!global) return err(global.error());
  // Sizes are checked before any offset is used: the key id at 2 and the signature at 10 need all
  // 74 bytes.
  if (sig->size() != 74 || global->size() != crypto_sign_BYTES) return err("the signature is not a minisign signature");

  const std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return err("the signature uses an unknown algorithm");
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return err("the signature was made with another key");
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int checked;
  if (alg == "ED") {
    // The prehashed form signs the unkeyed 64-byte BLAKE2b digest of the data, which
    // crypto_generichash with crypto_generichash_BYTES_MAX output produces.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                          key.key.data());
  }
  if (checked != 0) return err("the signature does not match the download");

  // The global signature covers the file signature followed by the trusted comment.
  const std::string_view comment = lines[2].substr(TRUSTED_PREFIX.size());
  std::string signed_comment(sig->data() + 10, crypto_sign_BYTES);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0)
    return err("the signature's trusted comment does not match");

  // The name is compared only after both signatures pass, so the name in any error comes from a
  // signed comment.
  const auto named = signed_file_name(comment);
  if (!named || named->empty())
    return err("the signature names no file; its trusted comment must hold file:" + std::string(file_name));
  if (*named != file_name)
    return err("the signature is for " + std::string(*named) + ", not for " + std::string(file_name));
  return ok();
}

}  // namespace kivo::update
