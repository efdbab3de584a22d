#include "shell/builtin_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/payload.h"
#include "platform/url.h"

namespace kivo::shell {
namespace {

TEST(BuiltinPages, Form) {
  for (auto page : {SPLASH_PAGE, ENGINE_FAILURE_PAGE}) {
    constexpr std::string_view prefix = "data:text/html;charset=utf-8,";
    ASSERT_TRUE(page.starts_with(prefix));
    const auto body = page.substr(prefix.size());
    // Only "%" and "#" are escaped; every other "%" would be a stray escape.
    for (std::size_t i = body.find('%'); i != std::string_view::npos; i = body.find('%', i + 1)) {
      const auto esc = body.substr(i, 3);
      EXPECT_TRUE(esc == "%25" || esc == "%23") << esc;
    }
    EXPECT_EQ(body.find('#'), std::string_view::npos);
    EXPECT_EQ(body.find("<script"), std::string_view::npos);
    EXPECT_TRUE(platform::parse_url(page).has_value());
    // The whole document, up to its end.
    const auto html = percent_decode(page);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->starts_with("data:text/html;charset=utf-8,<!doctype html>"));
    EXPECT_TRUE(html->ends_with("</body></html>"));
  }
}

TEST(BuiltinPages, Texts) {
  const auto splash = percent_decode(SPLASH_PAGE);
  ASSERT_TRUE(splash);
  EXPECT_NE(splash->find("Kivo <b>Torrent</b>"), std::string::npos);
  EXPECT_NE(splash->find("토렌트 엔진을 준비하는 중…"), std::string::npos);
  EXPECT_NE(splash->find("#0d1117"), std::string::npos);
  const auto failure = percent_decode(ENGINE_FAILURE_PAGE);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("엔진을 시작하지 못했습니다"), std::string::npos);
  EXPECT_NE(failure->find("Kivo 다운로드 엔진이 응답하지 않습니다. 앱을 완전히 종료한 뒤 다시 실행해 주세요. "
                          "문제가 계속되면 Kivo 설치 폴더의 engine 폴더에 kivo-engine이 있는지 확인해 주세요."),
            std::string::npos);
  // Nothing that exists only on Windows: its font, its program names, its antivirus advice.
  for (const std::string* page : {&*splash, &*failure}) {
    EXPECT_EQ(page->find("Segoe"), std::string::npos);
    EXPECT_EQ(page->find(".exe"), std::string::npos);
    EXPECT_EQ(page->find("백신"), std::string::npos);
  }
}

}  // namespace
}  // namespace kivo::shell
