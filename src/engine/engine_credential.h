#pragma once
// The login the engine asks every client for. Each start makes a fresh password; the engine's
// settings get its PBKDF2 form, the shell signs in with it, and the user's own scripts find it in a
// file only the user can read.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/app_location.h"
#include "platform/result.h"

namespace kivo::engine {

inline constexpr const char* ENGINE_USERNAME = "kivo";
inline constexpr const char* ENGINE_CREDENTIAL_FILE = "kivo-engine-login.json";
// The engine's password form: PBKDF2-HMAC-SHA512, this many rounds, a 16-byte salt, a 64-byte key.
inline constexpr int ENGINE_PBKDF2_ROUNDS = 100000;

struct EngineCredential {
  std::string username;
  std::string password;  // 32 random bytes as 64 hex digits
};

// A new password from the system's random source.
EngineCredential make_engine_credential();
// "@ByteArray(<salt>:<key>)", both standard base64, as the engine stores "WebUI\Password_PBKDF2".
std::string engine_password_pbkdf2(std::string_view password, std::string_view salt);
// The same with a fresh random salt.
std::string engine_password_pbkdf2(std::string_view password);

// $XDG_RUNTIME_DIR (or the system's equivalent) when there is one, else the data folder.
std::filesystem::path engine_credential_path(const std::filesystem::path& data_dir);
// {"password":..., "url":..., "username":...}: replaced in one step, readable by the user alone.
Result<void> write_engine_credential(const std::filesystem::path& file, std::string_view base_url,
                                     const EngineCredential& credential);

}  // namespace kivo::engine
