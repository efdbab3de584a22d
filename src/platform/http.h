#pragma once
// Kivo's one HTTP client (libcurl, initialised once per process): requests with a reply that never
// holds more than its limit, and the one request that is sent without waiting for an answer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

inline constexpr std::uint64_t MIB = 1024 * 1024;
// The reply body kept when a request names no limit of its own.
inline constexpr std::uint64_t HTTP_DEFAULT_BODY_LIMIT = 1 * MIB;
// The header lines kept of one response.
inline constexpr std::size_t HTTP_HEADERS_LIMIT = 64 * 1024;

// Called once per received chunk of the body, before it is kept: its length and the response's
// Content-Length (none when absent or unusable).
using HttpChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> content_length)>;

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent with POST
  // The body is refused, with an error, when the Content-Length says more or once more has come.
  std::uint64_t body_limit = HTTP_DEFAULT_BODY_LIMIT;
  bool https_only = false;        // refuse other schemes, for the request and every redirect
  bool follow_redirects = false;  // up to 10
  bool decompress = false;        // offer every encoding libcurl decodes; the limit holds for the decoded body
  bool use_proxy = true;          // false: never a proxy (loopback)
  std::string user_agent;         // none when empty
  std::string ca_file;            // extra trust anchors for HTTPS
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds timeout{0};  // the whole request; 0: none
  // A transfer that receives nothing for this long ends; 0: never.
  std::chrono::seconds stall_limit{0};
  HttpChunkCallback on_chunk;
};

struct HttpResponse {
  long status = 0;
  std::string headers;  // the header lines of the last response, as received
  std::string body;
};

// Performs the request. An error when no reply came (the text names the URL), or when the reply is
// larger than the request's limit; any status is a reply.
Result<HttpResponse> http_request(const HttpRequest& request);

// The value of the first header `name` (any letter case) among the header lines, trimmed; none when
// no line has it.
std::optional<std::string> http_header(std::string_view headers, std::string_view name);

// A decimal Content-Length value (blanks around allowed); none for anything else or a value past 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// application/x-www-form-urlencoded: each name and value percent-encoded, joined with "=" and "&".
std::string http_form(const std::vector<std::pair<std::string, std::string>>& fields);

// An HTTP/1.1 request with no body as it goes on the wire: the request line for the URL's path, then
// Host, "Content-Length: 0", "Connection: close", the given header lines and the blank line. A header
// line holding a line break is left out.
std::string http_message_without_body(std::string_view method, std::string_view url,
                                      const std::vector<std::string>& headers = {});

// Connects to the URL's host and port and sends `message` whole, then closes without reading a byte
// of the reply: for a peer that acts on a request and need not answer. `limit` bounds the connection
// and each wait to send; every failure is an error, nothing is retried.
Result<void> http_send_without_reply(std::string_view url, std::string_view message, std::chrono::milliseconds limit);

}  // namespace kivo::platform
