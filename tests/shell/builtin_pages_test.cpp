/*
 * Checks the built-in pages the shell shows as data: URLs: the splash page, the engine failure
 * page with and without a cause, and the data-folder refusal page. Each page is checked twice. As
 * a URL, only "%" and "#" may be escaped. After percent_decode, it must be an HTML document with a
 * language, a non-empty title, one main landmark and one level-one heading. A folder path full of
 * HTML and URL metacharacters is fed through each page that shows it and must come out as
 * entity-escaped text. The last test drives page_language through LC_ALL and LANG, then clears
 * both.
 */
#include "shell/builtin_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/url.h"
#include "shell/payload.h"

namespace kivo::shell {
namespace {

// A folder name as the failure page shows it: only as text.
const std::string HOSTILE_FOLDER = "/home/u/50% <b onmouseover=x>\"a\" & 'b' #1";

TEST(BuiltinPages, Form) {
  const std::string no_space = engine_failure_page(EngineFailureCause::NoSpace, HOSTILE_FOLDER);
  const std::string no_permission = engine_failure_page(EngineFailureCause::NoPermission, "/data");
  // PageCrashed is built without a folder, so the page must also come out whole when there is
  // none.
  const std::string crashed = engine_failure_page(EngineFailureCause::PageCrashed);
  const std::string refusal = data_folder_refusal_page("ko", HOSTILE_FOLDER, "writable-by-group");
  for (std::string_view page :
       {SPLASH_PAGE, ENGINE_FAILURE_PAGE, std::string_view(no_space), std::string_view(no_permission),
        std::string_view(crashed), std::string_view(refusal)}) {
    constexpr std::string_view prefix = "data:text/html;charset=utf-8,";
    ASSERT_TRUE(page.starts_with(prefix));
    const auto body = page.substr(prefix.size());
    // Only "%" and "#" are escaped; every other "%" would be a stray escape.
    for (std::size_t i = body.find('%'); i != std::string_view::npos; i = body.find('%', i + 1)) {
      const auto esc = body.substr(i, 3);
      EXPECT_TRUE(esc == "%25" || esc == "%23") << esc;
    }
    // A raw "#" would begin a URL fragment and cut the document off at that point.
    EXPECT_EQ(body.find('#'), std::string_view::npos);
    EXPECT_EQ(body.find("<script"), std::string_view::npos);
    EXPECT_TRUE(platform::parse_url(page).has_value());
    // The whole document, up to its end.
    const auto html = percent_decode(page);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->starts_with("data:text/html;charset=utf-8,<!doctype html>"));
    EXPECT_TRUE(html->ends_with("</body></html>"));
    // Read by a screen reader in the page's language, named by its title, its content one main
    // landmark under one level-one heading.
    EXPECT_NE(html->find("<html lang=\"ko\">"), std::string::npos);
    const auto title = html->find("<title>");
    ASSERT_NE(title, std::string::npos);
    // 7 is the length of "<title>", so a "</title>" found later than that means the title is not
    // empty.
    EXPECT_GT(html->find("</title>"), title + 7);
    const auto main = html->find("<main");
    const auto h1 = html->find("<h1>");
    EXPECT_NE(main, std::string::npos);
    EXPECT_GT(h1, main);
    // Searching from one past the first heading finds no second "<h1", so there is exactly one.
    EXPECT_EQ(html->find("<h1", h1 + 1), std::string::npos);
    // The first occurrence of the closing sequence must sit 21 characters before size(), so main
    // is closed last, right before the document ends.
    EXPECT_EQ(html->find("</main></body></html>"), html->size() - std::string_view("</main></body></html>").size());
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
  // With the Unknown cause the folder is dropped and the generic page comes back byte for byte.
  EXPECT_EQ(engine_failure_page(EngineFailureCause::Unknown, "/data"), ENGINE_FAILURE_PAGE);
  // Each cause adds its line (with the folder, as text) to the same page.
  for (const auto& [cause, line] : std::vector<std::pair<EngineFailureCause, std::string>>{
           {EngineFailureCause::NoSpace, "데이터 폴더가 있는 디스크에 남은 공간이 없습니다."},
           {EngineFailureCause::NoPermission, "데이터 폴더에 쓸 권한이 없습니다."},
           {EngineFailureCause::PageCrashed, "창의 페이지가 거듭 멈췄습니다."}}) {
    const auto page = percent_decode(engine_failure_page(cause, HOSTILE_FOLDER));
    ASSERT_TRUE(page);
    EXPECT_NE(page->find(line), std::string::npos) << line;
    EXPECT_NE(page->find("엔진을 시작하지 못했습니다"), std::string::npos);
    // Each of < > " & ' becomes its entity, while % and # stay literal here because they are
    // escaped only in the URL layer.
    EXPECT_NE(page->find("/home/u/50% &lt;b onmouseover=x&gt;&quot;a&quot; &amp; &#39;b&#39; #1"), std::string::npos)
        << *page;
    EXPECT_EQ(page->find("<b onmouseover"), std::string::npos);
  }
  // Nothing that exists only on Windows: its font, its program names, its antivirus advice.
  for (const std::string* page : {&*splash, &*failure}) {
    EXPECT_EQ(page->find("Segoe"), std::string::npos);
    EXPECT_EQ(page->find(".exe"), std::string::npos);
    EXPECT_EQ(page->find("백신"), std::string::npos);
  }
}

// The page for a start without a data folder of the user's: in the user's language, the folder (as
// text), the reason and what to do.
TEST(BuiltinPages, DataFolderRefusal) {
  const struct {
    const char* language;
    const char* heading;
    const char* reason;
    const char* remedy;
  } cases[] = {
      {"en", "Kivo cannot keep its data safe here", "is not used: other accounts of its group can write to it.",
       "chmod go-w"},
      {"ko", "Kivo가 데이터를 안전하게 보관할 수 없습니다",
       "폴더는 사용하지 않습니다: 그룹의 다른 계정이 쓸 수 있습니다.", "chmod go-w"},
      {"ja", "Kivo はデータを安全に保存できません", "は使用しません: そのグループの他のアカウントが書き込めます。",
       "chmod go-w"},
      {"zh", "Kivo 无法安全地保存数据", "：其所属组中的其他帐户可以写入。", "chmod go-w"},
  };
  for (const auto& c : cases) {
    const auto page = percent_decode(data_folder_refusal_page(c.language, HOSTILE_FOLDER, "writable-by-group"));
    ASSERT_TRUE(page);
    EXPECT_NE(page->find(std::string("<html lang=\"") + c.language + "\">"), std::string::npos) << c.language;
    EXPECT_NE(page->find(std::string("<title>") + c.heading + "</title>"), std::string::npos) << c.language;
    EXPECT_NE(page->find(std::string("<h1>") + c.heading + "</h1>"), std::string::npos) << c.language;
    EXPECT_NE(page->find("<main"), std::string::npos);
    // Each reason is a fragment that follows the folder in its sentence, as the full English
    // sentence checked below shows.
    EXPECT_NE(page->find(c.reason), std::string::npos) << c.language << *page;
    EXPECT_NE(page->find(c.remedy), std::string::npos) << c.language;
    EXPECT_NE(page->find("<code>/home/u/50% &lt;b onmouseover=x&gt;&quot;a&quot; &amp; &#39;b&#39; #1</code>"),
              std::string::npos);
    EXPECT_EQ(page->find("<b onmouseover"), std::string::npos);
  }
  // "fr" has no row in the table above and gets the English wording; "writable-by-all" selects a
  // different reason than "writable-by-group".
  const auto other = percent_decode(data_folder_refusal_page("fr", "/d", "writable-by-all"));
  EXPECT_NE(other->find("<code>/d</code> is not used: every account on this computer can write to it."),
            std::string::npos);

  // A non-empty LC_ALL wins over LANG (ja over ko); an empty one falls through to LANG. Both
  // "C.UTF-8" and an empty LANG give "en".
  for (const auto& [lc_all, lang, expected] :
       std::vector<std::tuple<const char*, const char*, std::string_view>>{{"", "ko_KR.UTF-8", "ko"},
                                                                           {"ja_JP.UTF-8", "ko_KR.UTF-8", "ja"},
                                                                           {"", "zh_CN.UTF-8", "zh"},
                                                                           {"", "C.UTF-8", "en"},
                                                                           {"", "", "en"}}) {
    setenv("LC_ALL", lc_all, 1);
    // LC_MESSAGES is cleared on each round so that a value from the surrounding environment cannot
    // decide the result.
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
    EXPECT_EQ(page_language(), expected) << lc_all << " " << lang;
  }
  // Cleared so that the variables set here do not reach later tests.
  unsetenv("LC_ALL");
  unsetenv("LANG");
}

}  // namespace
}  // namespace kivo::shell
