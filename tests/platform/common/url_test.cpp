/*
 * Tests of parse_url, url_origin and same_origin. The cases check the scheme, host, port and path
 * a browser would take from the text. They also check that text which is not an absolute URL, or
 * that holds a control character, is refused. Origins are compared by scheme, host and effective
 * port together.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kivo::platform::parse_url;
using kivo::platform::same_origin;
using kivo::platform::url_origin;

TEST(ParseUrl, ReadsAsABrowserDoes) {
  struct Case {
    std::string text, scheme, host;
    int port;
    std::string path;
  };
  // Scheme and host come out lowercased. http and https fill in ports 80 and 443 when none is
  // written, other schemes get -1, and an empty http path becomes "/".
  const Case cases[] = {
      {"HTTP://Example.COM/A/b", "http", "example.com", 80, "/A/b"},
      {"https://127.0.0.1:8384/api?x=1", "https", "127.0.0.1", 8384, "/api"},
      {"https://example.com", "https", "example.com", 443, "/"},
      // A backslash before the query is a slash, so the host is the one a browser would load.
      {"http://a.example\\@127.0.0.1/", "http", "a.example", 80, "/@127.0.0.1/"},
      {"http://127.0.0.1:8384/x?a\\b", "http", "127.0.0.1", 8384, "/x"},
      // Escapes stay as written; other schemes keep no default port.
      {"kivo-open:123:%2Ftmp", "kivo-open", "", -1, "123:%2Ftmp"},
      {"file:///tmp/a%20b", "file", "", -1, "/tmp/a%20b"},
  };
  for (const auto& c : cases) {
    // Names the failing input in each failure message, since the cases share one loop.
    SCOPED_TRACE(c.text);
    const auto u = parse_url(c.text);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->path, c.path);
  }
}

TEST(ParseUrl, RefusesWhatIsNoAbsoluteUrlOrHoldsAControlCharacter) {
  for (const std::string text : {std::string(""), std::string("/relative/path"), std::string("no scheme"),
                                 std::string("http://a.example/\n"), std::string("http://a.\texample/"),
                                 std::string("http://a.example/\x7f"), std::string("http://127.0.0.1\0.evil/", 22)}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
}

TEST(UrlOrigin, AsLocationOriginWritesIt) {
  EXPECT_EQ(url_origin("http://127.0.0.1:8384/api/v2"), "http://127.0.0.1:8384");
  // A port equal to the scheme's default is left out, as are the path and the query. Schemes with
  // no host give an empty origin.
  EXPECT_EQ(url_origin("HTTPS://Example.com:443/x"), "https://example.com");
  EXPECT_EQ(url_origin("http://example.com:80"), "http://example.com");
  EXPECT_EQ(url_origin("kivo-open:1:x"), "");
  EXPECT_EQ(url_origin("not a url"), "");
}

TEST(SameOrigin, SchemeHostAndPortAllMatch) {
  EXPECT_TRUE(same_origin("http://127.0.0.1:8384/a", "HTTP://127.0.0.1:8384/b?c"));
  // Port 80 written out and port 80 by default are the same origin.
  EXPECT_TRUE(same_origin("http://example.com/", "http://example.com:80/"));
  EXPECT_FALSE(same_origin("http://127.0.0.1:8384/", "http://127.0.0.1:8385/"));
  EXPECT_FALSE(same_origin("http://127.0.0.1:8384/", "https://127.0.0.1:8384/"));
  EXPECT_FALSE(same_origin("http://localhost:8384/", "http://127.0.0.1:8384/"));
  // The backslash turns into a slash, so the host is a.example and not 127.0.0.1.
  EXPECT_FALSE(same_origin("http://a.example\\@127.0.0.1:8384/", "http://127.0.0.1:8384/"));
  EXPECT_FALSE(same_origin("junk", "junk"));
}

}  // namespace
