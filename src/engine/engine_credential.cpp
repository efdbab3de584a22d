#include "engine/engine_credential.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace kivo::engine {

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace

EngineCredential make_engine_credential() {
  if (sodium_init() < 0) std::abort();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return {ENGINE_USERNAME, hex};
}

std::string engine_password_pbkdf2(std::string_view password, std::string_view salt) {
  unsigned char key[64];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        ENGINE_PBKDF2_ROUNDS, EVP_sha512(), sizeof key, key) != 1) {
    std::abort();
  }
  return "@ByteArray(" + base64(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + ":" +
         base64(key, sizeof key) + ")";
}

std::string engine_password_pbkdf2(std::string_view password) {
  if (sodium_init() < 0) std::abort();
  unsigned char salt[16];
  randombytes_buf(salt, sizeof salt);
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
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return platform::replace_file(file, j.dump(2) + "\n", platform::FileAccess::Private);
}

}  // namespace kivo::engine
