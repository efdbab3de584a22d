#pragma once
// Signing in at the engine's Web API.
#include <chrono>
#include <string>
#include <string_view>

#include "engine/engine_credential.h"
#include "platform/result.h"

namespace kivo::engine {

// The engine's session cookie.
inline constexpr const char* ENGINE_SESSION_COOKIE = "SID";
inline constexpr std::chrono::seconds ENGINE_SIGN_IN_TIMEOUT{10};

// POST auth/login at `base_url`; the session cookie's value, or an error when the engine does not
// answer or refuses the login.
Result<std::string> sign_in_to_engine(std::string_view base_url, const EngineCredential& credential);

// The value of the session cookie among the reply's header lines; empty when none sets it.
std::string session_cookie_from_headers(std::string_view headers);

}  // namespace kivo::engine
