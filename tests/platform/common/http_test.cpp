/*
 * Drives http_request against a one-shot loopback server, covering status, headers, body and
 * progress for a normal reply, and refusal over body_limit whether the size is announced by
 * Content-Length, sent chunked, sent until close, or reached only after gzip decoding. It also
 * covers POST form encoding with header sanitising, the https_only check, and the header,
 * Content-Length and body-less message helpers. OneReplyServer starts its accept thread in the
 * constructor, so a test creates the server, calls http_request, then reads request(), which joins
 * that thread.
 */
#include "platform/http.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

namespace kivo::platform {
namespace {

// A server on a free loopback port for one request: it reads the request's head, then `answer`
// writes the reply on the connection.
class OneReplyServer {
 public:
  // sin_port is left zero, so bind picks a free port, which getsockname then reads back into
  // port_.
  explicit OneReplyServer(std::function<void(int fd)> answer) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread captures this, so the server object must outlive it; both the destructor and
    // request() join before the members are used.
    thread_ = std::thread([this, answer = std::move(answer)] {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      accepted_ = true;
      char buf[4096];
      ssize_t n;
      // Reads until the blank line that ends the head, or until the peer closes; body bytes that
      // arrive in the same recv are kept in request_ too.
      while (request_.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
        request_.append(buf, static_cast<size_t>(n));
      answer(c);
      close(c);
    });
  }
  // shutdown on the listening socket wakes a thread still blocked in accept, which then returns
  // negative and exits, so the join also returns when no client ever connected.
  ~OneReplyServer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  bool accepted() const { return accepted_; }
  std::string url(const std::string& path = "/file") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request's head, once the server has answered.
  const std::string& request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::string request_;
  // Atomic because the server thread writes it while the test thread reads it.
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE, and the false result ends the servers' send loops.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// True once the peer has closed the connection: recv sees its end (or a reset).
bool peer_closed(int fd) {
  char c;
  return recv(fd, &c, 1, 0) <= 0;
}

// A GET for url with the given body limit and no proxy, so the request goes straight to the
// loopback server.
HttpRequest get(const std::string& url, std::uint64_t limit) {
  HttpRequest r;
  r.url = url;
  r.body_limit = limit;
  r.use_proxy = false;
  return r;
}

TEST(Http, ABodyUpToItsLimitIsKeptWithItsStatusHeadersAndChunks) {
  const std::string body(4096, 'k');
  OneReplyServer server([&](int fd) {
    send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4096\r\nX-Test: yes\r\nConnection: close\r\n\r\n" + body);
  });
  auto request = get(server.url(), 4096);
  std::uint64_t seen = 0;
  std::optional<std::uint64_t> length;
  // Called for each received piece with its size and the announced total; with Content-Length 4096
  // the sizes sum to 4096 and the last total kept is 4096.
  request.on_chunk = [&](std::size_t n, std::optional<std::uint64_t> l) {
    seen += n;
    length = l;
  };
  const auto reply = http_request(request);
  ASSERT_TRUE(reply) << reply.error();
  // A 404 is still a reply: its status is reported and the call does not fail.
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, body);
  EXPECT_EQ(http_header(reply->headers, "x-test"), "yes");
  EXPECT_EQ(seen, 4096u);
  EXPECT_EQ(length, 4096u);
}

// An oversized reply is refused by its Content-Length before a byte of the body has come, and one
// without a length (chunked, endless) once the limit is passed: either way the transfer ends.
TEST(Http, AReplyOverItsLimitIsRefusedAndTheTransferEnds) {
  // MIB is 1048576 bytes and is printed as 1 MiB; the announced 1048577 below is one byte over.
  const std::string expected_error = ": the reply is larger than its limit of 1 MiB";
  {
    std::atomic<bool> closed_before_body{false};
    OneReplyServer server([&](int fd) {
      send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n");
      // Not a byte of the body until the client has given up (its end, or the test's).
      closed_before_body = peer_closed(fd);
    });
    const auto reply = http_request(get(server.url(), MIB));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), server.url() + expected_error);
    // Joins the server thread so closed_before_body is final before it is read.
    server.request();
    EXPECT_TRUE(closed_before_body);
  }
  for (const bool chunked : {true, false}) {
    std::atomic<std::uint64_t> sent{0};
    OneReplyServer server([&](int fd) {
      send_all(fd, chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" : "HTTP/1.1 200 OK\r\n\r\n");
      const std::string piece(64 * 1024, 'x');
      std::ostringstream size;
      size << std::hex << piece.size();
      const std::string chunk = chunked ? size.str() + "\r\n" + piece + "\r\n" : piece;
      // Endless, until the client stops taking it.
      while (send_all(fd, chunk)) sent += piece.size();
    });
    const auto reply = http_request(get(server.url(), MIB));
    ASSERT_FALSE(reply) << (chunked ? "chunked" : "until the end of the connection");
    EXPECT_EQ(reply.error(), server.url() + expected_error);
    // Joins the server, whose endless send loop ends only when a send fails after the client has
    // closed its end.
    server.request();
    // What the server got out before the refusal: the limit and what the sockets buffered.
    EXPECT_LT(sent.load(), 64 * MIB);
  }
}

TEST(Http, TheLimitHoldsForTheDecodedBody) {
  // A small gzip fixture that inflates to 2 MiB of zeros; it is under 4096 bytes compressed, so
  // only the decoded size can pass a limit.
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/tests/platform/common/fixtures/zeros-2mib.gz", std::ios::binary);
  std::stringstream gz;
  gz << in.rdbuf();
  ASSERT_LT(gz.str().size(), 4096u);
  for (const std::uint64_t limit : {MIB, 2 * MIB}) {
    OneReplyServer server([&](int fd) {
      send_all(fd, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.str().size()) +
                       "\r\n\r\n" + gz.str());
    });
    auto request = get(server.url(), limit);
    // With decompress set, the limit applies to the decoded body: a 1 MiB limit is refused, and 2
    // MiB, exactly the decoded size, is accepted.
    request.decompress = true;
    const auto reply = http_request(request);
    if (limit == MIB) {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), server.url() + ": the reply is larger than its limit of 1 MiB");
    } else {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->body, std::string(2 * MIB, '\0'));
    }
  }
}

TEST(Http, APostSendsItsFormAndHeaders) {
  OneReplyServer server([](int fd) { send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nOk."); });
  auto request = get(server.url("/api/v2/auth/login"), MIB);
  request.method = "POST";
  // The second header's value embeds CR LF; the check below shows that the injected line never
  // reaches the server.
  request.headers = {"Content-Type: application/x-www-form-urlencoded", "X-Evil: a\r\nX-Injected: 1"};
  request.body = http_form({{"username", "kivo"}, {"password", "a b&c=d/é"}});
  const auto reply = http_request(request);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, "Ok.");
  const std::string& head = server.request();
  EXPECT_TRUE(head.starts_with("POST /api/v2/auth/login HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n"), std::string::npos)
      << head;
  EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
  // http_form percent-encodes space, &, = and / and writes é as its two UTF-8 bytes C3 A9.
  EXPECT_EQ(request.body, "username=kivo&password=a%20b%26c%3Dd%2F%C3%A9");
}

TEST(Http, HttpsOnlyRefusesOtherSchemesWithoutAConnection) {
  OneReplyServer server([](int fd) { send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"); });
  auto request = get(server.url("/latest.json"), MIB);
  // The URL is plain http, so the request fails before connecting and the server never accepts.
  request.https_only = true;
  const auto reply = http_request(request);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().starts_with(server.url("/latest.json") + ": ")) << reply.error();
  EXPECT_FALSE(server.accepted());
}

TEST(Http, HeaderValuesContentLengthAndRequestsWithoutBody) {
  // Header names match without regard to case, and surrounding whitespace, here a tab and a
  // trailing space, is trimmed from values.
  const std::string headers = "HTTP/1.1 200 OK\r\nSet-Cookie: SID=a; path=/\r\ncontent-LENGTH:\t12 \r\nEmpty:\r\n\r\n";
  EXPECT_EQ(http_header(headers, "Content-Length"), "12");
  EXPECT_EQ(http_header(headers, "set-cookie"), "SID=a; path=/");
  EXPECT_EQ(http_header(headers, "empty"), "");
  EXPECT_EQ(http_header(headers, "Location"), std::nullopt);

  EXPECT_EQ(parse_content_length("1234"), 1234u);
  EXPECT_EQ(parse_content_length(" 0\r\n"), 0u);
  // The largest uint64 is accepted; one more overflows and is refused, as are signs, exponents,
  // hex, inner spaces and empty text.
  EXPECT_EQ(parse_content_length("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  for (const char* bad : {"", " ", "-1", "+1", "1e3", "12 34", "0x10", "18446744073709551616", "abc"})
    EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;

  // Host is taken from the URL with its port, Content-Length 0 and Connection: close are added,
  // and a header containing a newline is dropped.
  EXPECT_EQ(
      http_message_without_body("POST", "http://127.0.0.1:8384/api/v2/app/shutdown", {"Cookie: SID=x", "Bad: a\nb"}),
      "POST /api/v2/app/shutdown HTTP/1.1\r\nHost: 127.0.0.1:8384\r\nContent-Length: 0\r\nConnection: close\r\n"
      "Cookie: SID=x\r\n\r\n");
}

}  // namespace
}  // namespace kivo::platform
