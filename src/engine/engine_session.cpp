#include "engine/engine_session.h"

#include <curl/curl.h>

#include <memory>

#include "platform/common/text.h"

namespace kivo::engine {
namespace {

size_t append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(char* p) const { curl_free(p); }
};

std::string form_value(CURL* curl, std::string_view v) {
  std::unique_ptr<char, CurlFree> enc(curl_easy_escape(curl, v.data(), static_cast<int>(v.size())));
  return enc ? std::string(enc.get()) : std::string();
}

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
    std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (platform::ascii_lowercase(line.substr(0, colon)) != "set-cookie") continue;
    std::string_view cookie = trim(line.substr(colon + 1));
    if (!cookie.starts_with(name)) continue;
    cookie.remove_prefix(name.size());
    const auto stop = cookie.find_first_of("; \t\r");
    return std::string(cookie.substr(0, stop));
  }
  return {};
}

Result<std::string> sign_in_to_engine(std::string_view base_url, const EngineCredential& credential) {
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return err("cannot start an HTTP request");
  const std::string url = std::string(base_url) + "/api/v2/auth/login";
  const std::string form = "username=" + form_value(curl.get(), credential.username) +
                           "&password=" + form_value(curl.get(), credential.password);
  std::string body, headers;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(ENGINE_SIGN_IN_TIMEOUT).count()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &headers);
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) return err(curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  std::string cookie = session_cookie_from_headers(headers);
  if (status != 200 || !body.starts_with("Ok") || cookie.empty())
    return err("the engine refused the sign-in (HTTP " + std::to_string(status) + ")");
  return cookie;
}

}  // namespace kivo::engine
