/*
 * Signs in at the engine with the plain login and takes the session cookie's value out of the
 * reply's raw header lines. sign_in_to_engine accepts only when all three hold: HTTP 200, a body
 * beginning with "Ok", and a non-empty cookie.
 */
#include "engine/engine_session.h"

#include "platform/http.h"

namespace kivo::engine {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string session_cookie_from_headers(std::string_view headers) {
  const std::string name = std::string(ENGINE_SESSION_COOKIE) + "=";
  while (!headers.empty()) {
    const auto end = headers.find('\n');
    // Lines split at LF may keep a CR; trim and the stop characters below drop it.
    const std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const auto value = platform::http_header(line, "set-cookie");
    if (!value) continue;
    std::string_view cookie = trim(*value);
    // The prefix includes '=', so a cookie whose name only begins with SID is skipped; the first
    // matching header wins.
    if (!cookie.starts_with(name)) continue;
    cookie.remove_prefix(name.size());
    const auto stop = cookie.find_first_of("; \t\r");
    // A value "SID=abc123; HttpOnly" yields "abc123".
    return std::string(cookie.substr(0, stop));
  }
  return {};
}

Result<std::string> sign_in_to_engine(std::string_view base_url, const EngineCredential& credential) {
  platform::HttpRequest request;
  request.url = std::string(base_url) + "/api/v2/auth/login";
  request.method = "POST";
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.body = platform::http_form({{"username", credential.username}, {"password", credential.password}});
  request.use_proxy = false;
  request.timeout = ENGINE_SIGN_IN_TIMEOUT;
  request.connect_timeout = ENGINE_SIGN_IN_TIMEOUT;
  auto reply = platform::http_request(request);
  // Transport failures keep their own message; a refusal below carries the status instead.
  if (!reply) return err(reply.error());
  std::string cookie = session_cookie_from_headers(reply->headers);
  if (reply->status != 200 || !reply->body.starts_with("Ok") || cookie.empty())
    return err("the engine refused the sign-in (HTTP " + std::to_string(reply->status) + ")");
  return cookie;
}

}  // namespace kivo::engine
