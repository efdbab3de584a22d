/*
 * Performs HTTP requests through libcurl with caps on header and body size, and offers header,
 * form and raw-message helpers. http_request sets up one easy handle per call and sends header
 * lines to on_header and body bytes to on_body through a shared Transfer. It turns a cap hit into
 * its own error ahead of curl's code. http_send_without_reply opens a plain connection and writes
 * a prepared message without reading any answer.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>

#include "platform/common/text.h"
#include "platform/url.h"

namespace kivo::platform {
namespace {

// Global init runs once per process, however many threads start requests.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter type serves both the easy handle and the header list, chosen by overload.
struct CurlHandle {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A limit that is a whole multiple of MIB prints in MiB, so 3 * MIB gives "3 MiB"; anything else
// prints as bytes.
std::string limit_text(std::uint64_t bytes) {
  if (bytes >= MIB && bytes % MIB == 0) return std::to_string(bytes / MIB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Holds the state the two callbacks share for one transfer. headers holds only the latest
// response's header lines.
struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  HttpResponse response;
  std::optional<std::uint64_t> content_length;  // of the response being received
  bool over_limit = false;
  bool headers_over_limit = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain (and an interim 100) starts with its status line.
  if (line.starts_with("HTTP/")) {
    // A new status line starts over, so the header limit and the stored header apply to each
    // response separately and end up holding the final one.
    t->content_length.reset();
    t->response.headers.clear();
  } else if (auto value = http_header(line, "content-length")) {
    t->content_length = parse_content_length(*value);
  }
  // Returning fewer bytes than given makes libcurl abort the transfer; the flag tells http_request
  // which error to report.
  if (t->response.headers.size() + line.size() > HTTP_HEADERS_LIMIT) {
    t->headers_over_limit = true;
    return 0;
  }
  t->response.headers.append(line);
  // The end of a response's header: the body it announces is refused before any of it comes, unless
  // the response is an interim one or a redirect that is followed (libcurl drops those bodies).
  if (line == "\r\n" || line == "\n") {
    // The code read here belongs to the response whose header just ended.
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    const bool passed_over =
        (status >= 100 && status < 200) ||
        (t->request->follow_redirects && status >= 300 && status < 400 && http_header(t->response.headers, "location"));
    // A declared Content-Length above body_limit stops the transfer before any body arrives; for
    // example, 20 MB announced against a 10 MB limit aborts here.
    if (!passed_over && t->content_length && *t->content_length > t->request->body_limit) {
      t->over_limit = true;
      return 0;
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Counts the bytes actually received, which also catches bodies sent without Content-Length or
  // longer than declared.
  if (t->response.body.size() + n > t->request->body_limit) {
    t->over_limit = true;
    return 0;
  }
  // on_chunk sees each piece's size and the announced total, if any, before the piece is stored.
  if (t->request->on_chunk) t->request->on_chunk(n, t->content_length);
  t->response.body.append(data, n);
  return n;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// Scans line by line and returns the first header whose name matches ignoring case, trimmed of
// spaces, tabs and a trailing CR. Lines without a colon, such as the blank end line, are skipped.
std::optional<std::string> http_header(std::string_view headers, std::string_view name) {
  while (!headers.empty()) {
    const auto end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || ascii_lowercase(line.substr(0, colon)) != ascii_lowercase(name)) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

// Accepts only digits after trimming, so "+5", "-1" or "5 5" give nothing; from_chars also refuses
// values past the uint64 range.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

// Percent-encodes every byte outside the unreserved set, with upper-case hex. For example, {"q","a
// b"},{"x","&"} gives "q=a%20b&x=%26".
std::string http_form(const std::vector<std::pair<std::string, std::string>>& fields) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view text) {
    for (const unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += HEX[c >> 4];
        out += HEX[c & 15];
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

Result<HttpResponse> http_request(const HttpRequest& r) {
  init_curl_once();
  // The handle and header list are freed by unique_ptr on every return path.
  std::unique_ptr<CURL, CurlHandle> curl(curl_easy_init());
  if (!curl) return err(r.url + ": cannot start an HTTP request");
  CURL* c = curl.get();
  Transfer t;
  t.curl = c;
  t.request = &r;
  char error[CURL_ERROR_SIZE] = {};

  curl_slist* list = nullptr;
  for (const auto& h : r.headers)
    if (!has_line_break(h)) list = curl_slist_append(list, h.c_str());
  std::unique_ptr<curl_slist, CurlHandle> headers(list);

  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  if (r.method == "POST") {
    // The body is sent from r.body's buffer, and its size is given so embedded zero bytes are
    // kept.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  } else if (r.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!r.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, r.user_agent.c_str());
  // The same protocol list applies to redirects, so an https_only request cannot be redirected to
  // http.
  const char* protocols = r.https_only ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (r.follow_redirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  }
  if (r.https_only) curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!r.use_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // An empty encoding string makes libcurl offer every encoding it supports and decode the reply,
  // so the body limit applies to the decoded bytes.
  if (r.decompress) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (!r.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout.count()));
  if (r.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
  // Aborts when under 1 byte per second arrives for stall_limit.count() seconds.
  if (r.stall_limit.count() > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.stall_limit.count()));
  }
  // Keeps libcurl from using signals for timeouts, which matters when requests run on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(c);
  // The limit flags are checked before the curl code, because an abort from a callback makes curl
  // report only a generic write error.
  if (t.over_limit) return err(r.url + ": the reply is larger than its limit of " + limit_text(r.body_limit));
  if (t.headers_over_limit)
    return err(r.url + ": the reply's header is larger than its limit of " + limit_text(HTTP_HEADERS_LIMIT));
  if (code != CURLE_OK) return err(r.url + ": " + (error[0] ? std::string(error) : curl_easy_strerror(code)));
  // On this path, headers already hold the final response, and the status is read to match.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
  return std::move(t.response);
}

// Builds a bare HTTP/1.1 request with an empty body and Connection: close. The Host value gets the
// port only when parse_url gives one of zero or more, and an empty or unparsable path becomes "/".
std::string http_message_without_body(std::string_view method, std::string_view url,
                                      const std::vector<std::string>& headers) {
  const auto parts = parse_url(url);
  std::string host = parts ? parts->host : std::string();
  if (parts && parts->port >= 0) host += ":" + std::to_string(parts->port);
  const std::string path = parts && !parts->path.empty() ? parts->path : "/";
  std::string message = std::string(method) + " " + path + " HTTP/1.1\r\nHost: " + host +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n";
  for (const auto& h : headers)
    if (!has_line_break(h)) message += h + "\r\n";
  return message + "\r\n";
}

// Connects only, then writes the message with curl_easy_send. Nothing is read back, so success
// means the bytes were handed to the socket.
Result<void> http_send_without_reply(std::string_view url, std::string_view message, std::chrono::milliseconds limit) {
  init_curl_once();
  std::unique_ptr<CURL, CurlHandle> curl(curl_easy_init());
  if (!curl) return err("cannot start an HTTP request");
  CURL* c = curl.get();
  const std::string target(url);
  curl_easy_setopt(c, CURLOPT_URL, target.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (const CURLcode code = curl_easy_perform(c); code != CURLE_OK) return err(curl_easy_strerror(code));

  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
    return err("the connection is gone");
  while (!message.empty()) {
    size_t sent = 0;
    const CURLcode code = curl_easy_send(c, message.data(), message.size(), &sent);
    // CURLE_AGAIN means the socket cannot take more yet. The code waits up to limit for it to
    // become writable, retries poll when a signal interrupts it, then sends again.
    if (code == CURLE_AGAIN) {
      pollfd p{socket, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&p, 1, static_cast<int>(limit.count()));
      } while (ready < 0 && errno == EINTR);
      // Each wait has its own limit, so the whole send can take longer than limit when several
      // waits occur.
      if (ready <= 0) return err("the request could not be sent in time");
      continue;
    }
    if (code != CURLE_OK) return err(curl_easy_strerror(code));
    // A send that takes no bytes and reports no error would loop forever, so it ends the call.
    if (sent == 0) return err("the connection took no more bytes");
    message.remove_prefix(sent);
  }
  return ok();
}

}  // namespace kivo::platform
