/*
 * Checks the minisign key reader and verifier against signature files made by the minisign tool.
 * parse_minisign_public_key and decode_minisign_public_key read a key, and signed_file_name picks
 * the file field out of a trusted comment. minisign_verify takes the data, the signature file's
 * text, a key and the file name being offered. Each test loads its inputs through fixture and key,
 * then changes the data, key, comment or signature text. It checks the verdict and, where one is
 * given, the exact error text.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <fstream>
#include <sstream>

namespace kivo::update {
namespace {

// Made with Debian's minisign: one key pair signed package.bin, once prehashed ("ED", the default)
// and once over the file itself ("Ed", -l), both with minisign's own trusted comment; the same bytes
// as kivo-0.1.0.tar.gz ("other-name"), and with a comment of its own that names no file ("no-file",
// -t). other-key.pub belongs to a second pair.
std::string fixture(const std::string& name) {
  // Binary mode passes the signed bytes and the signature text through unchanged. A file that
  // cannot be opened gives an empty string, and the expectation below reports it by name.
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/tests/update/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << name;
  return s.str();
}

MinisignPublicKey key(const std::string& name) {
  auto k = parse_minisign_public_key(fixture(name));
  EXPECT_TRUE(k) << k.error();
  // A key that fails to parse becomes a default MinisignPublicKey. The test then goes on and fails
  // at its verify expectations, rather than dereferencing a failed result.
  return k ? *k : MinisignPublicKey{};
}

TEST(Minisign, BothSignatureFormsVerify) {
  const std::string data = fixture("package.bin");
  // ED is the prehashed form and Ed the form signed over the raw file; the same key and the same
  // file name must accept both.
  for (const char* sig : {"package.bin.ED.minisig", "package.bin.Ed.minisig"}) {
    const auto r = minisign_verify(data, fixture(sig), key("test-key.pub"), "package.bin");
    EXPECT_TRUE(r) << sig << ": " << r.error();
  }
}

TEST(Minisign, PublicKeyReadsFromTheFileItsBase64AndTheKeyLine) {
  const std::string file = fixture("test-key.pub");
  // Drops the first line, the untrusted comment, so only the key line reaches
  // parse_minisign_public_key.
  const auto line = file.substr(file.find('\n') + 1);
  // Base64-encodes the whole key file, comment line included, for decode_minisign_public_key.
  // sodium_base64_ENCODED_LEN counts the terminating NUL that libsodium writes.
  std::string b64(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Removes that NUL so b64 holds only the encoded characters.
  b64.resize(b64.size() - 1);
  const auto a = decode_minisign_public_key(b64);
  const auto b = parse_minisign_public_key(line);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->key, key("test-key.pub").key);
  EXPECT_EQ(b->key_id, key("test-key.pub").key_id);
  EXPECT_FALSE(decode_minisign_public_key("not base64!"));
  // A key line far shorter than a full key must be refused.
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nRWQ="));
}

TEST(Minisign, RejectsWhatWasNotSignedByTheKey) {
  const std::string data = fixture("package.bin");
  const std::string ed = fixture("package.bin.ED.minisig");
  const std::string legacy = fixture("package.bin.Ed.minisig");
  const auto k = key("test-key.pub");

  std::string tampered = data;
  tampered[0] ^= 1;
  EXPECT_FALSE(minisign_verify(tampered, ed, k, "package.bin"));
  EXPECT_FALSE(minisign_verify(tampered, legacy, k, "package.bin"));
  // Appending one byte must break the prehashed signature as well.
  EXPECT_FALSE(minisign_verify(data + "x", ed, k, "package.bin"));

  // The signature's key id differs from other-key.pub's, so verification stops at the id check
  // with this exact error.
  const auto other = minisign_verify(data, ed, key("other-key.pub"), "package.bin");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "the signature was made with another key");

  // Another key with the same id still fails on the signature itself.
  auto same_id = key("other-key.pub");
  // Copying the id gets past that check, which leaves the signature check itself to reject.
  same_id.key_id = k.key_id;
  EXPECT_FALSE(minisign_verify(data, ed, same_id, "package.bin"));
}

TEST(Minisign, TheTrustedCommentIsBoundToTheSignature) {
  const std::string data = fixture("package.bin");
  std::string sig = fixture("package.bin.ED.minisig");
  const auto at = sig.find("file:package.bin");
  ASSERT_NE(at, std::string::npos);
  // Sixteen is the length of "file:package.bin". The replacement keeps that length and names the
  // offered file, so only the signature over the trusted comment can catch the change.
  sig.replace(at, 16, "file:package.exe");
  const auto r = minisign_verify(data, sig, key("test-key.pub"), "package.exe");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the signature's trusted comment does not match");
}

// A good signature of the same bytes made for another file (an older release offered as a newer
// one) holds only for the file its trusted comment names.
TEST(Minisign, TheSignatureHoldsOnlyForTheFileItsTrustedCommentNames) {
  const std::string data = fixture("package.bin");
  const auto k = key("test-key.pub");
  const struct {
    const char* signature;
    const char* offered;
    const char* error;  // none: accepted
  } cases[] = {
      {"package.bin.ED.minisig", "package.bin", nullptr},
      {"package.bin.ED.minisig", "kivo-0.1.0.tar.gz", "the signature is for package.bin, not for kivo-0.1.0.tar.gz"},
      {"package.bin.other-name.minisig", "kivo-0.1.0.tar.gz", nullptr},
      {"package.bin.other-name.minisig", "kivo-9.9.9.tar.gz",
       "the signature is for kivo-0.1.0.tar.gz, not for kivo-9.9.9.tar.gz"},
      {"package.bin.other-name.minisig", "package.bin", "the signature is for kivo-0.1.0.tar.gz, not for package.bin"},
      {"package.bin.no-file.minisig", "package.bin",
       "the signature names no file; its trusted comment must hold file:package.bin"},
  };
  // Every case verifies the same bytes; only the trusted comment's file field and the offered name
  // vary, and a null error means the pair must be accepted.
  for (const auto& c : cases) {
    const auto r = minisign_verify(data, fixture(c.signature), k, c.offered);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.signature << " for " << c.offered << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.signature << " for " << c.offered;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Minisign, SignedFileNameIsTheOneFileFieldOfTheTrustedComment) {
  const struct {
    const char* comment;
    std::optional<std::string_view> name;
  } cases[] = {
      {"timestamp:1797454333\tfile:Kivo_0.3.46_portable_linux-x86_64.tar.gz\thashed",
       "Kivo_0.3.46_portable_linux-x86_64.tar.gz"},
      {"timestamp:1\tfile:kivo-0.3.46.tar.gz", "kivo-0.3.46.tar.gz"},
      {"file:kivo 0.3.46.tar.gz", "kivo 0.3.46.tar.gz"},      // -t "file:…": a blank belongs to the name
      {"timestamp:1 file:kivo-0.3.46.tar.gz", std::nullopt},  // fields are apart by tabs only
      {"timestamp:1\tfile:a.tar.gz\tfile:b.tar.gz", std::nullopt},
      {"release 0.3.46", std::nullopt},
      {"", std::nullopt},
      {"file:", ""},
  };
  // Two file fields yield nothing rather than either name, and an empty "file:" field yields an
  // empty name rather than nullopt.
  for (const auto& c : cases) EXPECT_EQ(signed_file_name(c.comment), c.name) << c.comment;
}

TEST(Minisign, MalformedSignatureFilesAreErrors) {
  const std::string data = fixture("package.bin");
  const std::string sig = fixture("package.bin.ED.minisig");
  const auto k = key("test-key.pub");
  std::string unknown_alg = sig;
  // The +1 skips the newline, so the replacement starts the line that follows the untrusted
  // comment and changes its algorithm id.
  unknown_alg.replace(unknown_alg.find("\nRUQ") + 1, 3, "RXQ");  // "E" + another letter
  std::string crlf;
  // Rewrites every newline as CRLF; the verifier must still accept such a file.
  for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(minisign_verify(data, crlf, k, "package.bin"));
  // Empty text, a file cut before its trusted comment, lines that are not base64, and an unknown
  // algorithm must each be refused.
  for (const std::string& bad : {std::string(), sig.substr(0, sig.find("trusted comment")),
                                 std::string("untrusted comment: x\n!!!\ntrusted comment: y\nAAAA\n"), unknown_alg})
    EXPECT_FALSE(minisign_verify(data, bad, k, "package.bin")) << bad;
}

}  // namespace
}  // namespace kivo::update
