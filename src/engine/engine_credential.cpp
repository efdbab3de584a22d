/*
 * Creates the engine's per-start login and turns its password into the salted PBKDF2 text that the
 * engine's settings hold. It also writes the plain login, with the URL, to a JSON file for the
 * user's scripts. make_engine_credential supplies the password to both engine_password_pbkdf2 and
 * write_engine_credential; the profile receives only the derived form.
 */
#include "engine/engine_credential.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "platform/common/base64.h"
#include "platform/common/random.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kivo::engine {

EngineCredential make_engine_credential() { return {ENGINE_USERNAME, platform::random_hex(32)}; }

std::string engine_password_pbkdf2(std::string_view password, std::string_view salt) {
  // 64 bytes, the full output size of SHA-512.
  unsigned char key[64];
  // OpenSSL returns 1 on success; any other result is reported through platform::fatal.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        ENGINE_PBKDF2_ROUNDS, EVP_sha512(), sizeof key, key) != 1) {
    platform::fatal("cannot derive the engine password's key");
  }
  // A 16-byte salt gives 24 base64 characters and the 64-byte key gives 88, so the text is
  // "@ByteArray(", 24 characters, ":", 88 characters and ")".
  return "@ByteArray(" + platform::base64_encode(salt) + ":" +
         platform::base64_encode(std::string_view(reinterpret_cast<const char*>(key), sizeof key)) + ")";
}

std::string engine_password_pbkdf2(std::string_view password) {
  unsigned char salt[16];
  // Each call draws a new salt, so the same password gives a different text every time.
  platform::random_bytes(salt, sizeof salt);
  return engine_password_pbkdf2(password, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt));
}

std::filesystem::path engine_credential_path(const std::filesystem::path& data_dir) {
  if (auto runtime = platform::user_runtime_dir()) return *runtime / ENGINE_CREDENTIAL_FILE;
  return data_dir / ENGINE_CREDENTIAL_FILE;
}

Result<void> write_engine_credential(const std::filesystem::path& file, std::string_view base_url,
                                     const EngineCredential& credential) {
  const nlohmann::json j = {
      {"password", credential.password}, {"url", std::string(base_url)}, {"username", credential.username}};
  // Into a folder checked with every folder above it, through its descriptor.
  auto dir =
      platform::open_trusted_folder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), true);
  if (!dir) return err(dir.error());
  return platform::replace_file_in(*dir, file.filename().string(), j.dump(2) + "\n", platform::FileAccess::Private);
}

}  // namespace kivo::engine
