#include "shell/builtin_pages.h"

#include "platform/common/text.h"

namespace kivo::shell {

// Self-contained pages: inline styles, no script, no file and no engine needed. Only "%" and "#"
// are escaped in the data URLs.
const std::string_view SPLASH_PAGE =
    "data:text/html;charset=utf-8,<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>"
    "Kivo</title><style>*{margin:0;padding:0;box-sizing:border-box}"
    "html,body{height:100%25;overflow:hidden}"
    "body{background:radial-gradient(130%25 130%25 at 50%25 -10%25,%2313233f 0%25,%230d1117 58%25);font-family:system-ui,'Noto Sans CJK KR',sans-serif;display:flex;align-items:center;justify-content:center;user-select:none;-webkit-user-select:none}"
    ".col{display:flex;flex-direction:column;align-items:center;gap:20px;animation:in .45s ease both}"
    ".logo{width:86px;height:86px;border-radius:23px;background:linear-gradient(150deg,%235c9bff,%233564cf);box-shadow:0 14px 44px -10px %234c8dffaa,inset 0 1px 0 %23ffffff40;display:flex;align-items:center;justify-content:center;animation:float 3s ease-in-out infinite}"
    "h1{font-size:25px;font-weight:800;letter-spacing:-0.4px;color:%23e6edf3}"
    "h1 b{font-weight:800;color:%235c9bff}"
    ".sub{margin-top:-6px;font-size:12.5px;color:%238b949e;letter-spacing:0.2px}"
    ".bar{position:relative;width:172px;height:4px;border-radius:999px;background:%231b2331;overflow:hidden}"
    ".bar::after{content:\"\";position:absolute;top:0;bottom:0;left:0;width:45%25;border-radius:999px;background:linear-gradient(90deg,transparent,%235c9bff,transparent);animation:slide 1.25s ease-in-out infinite}"
    "@keyframes in{from{opacity:0;transform:translateY(7px)}to{opacity:1;transform:none}}"
    "@keyframes float{0%25,100%25{transform:translateY(0)}50%25{transform:translateY(-7px)}}"
    "@keyframes slide{from{left:-45%25}to{left:100%25}}</style></head><body><main class=\"col\">"
    "<div class=\"logo\" aria-hidden=\"true\">"
    "<svg width=\"50\" height=\"50\" viewBox=\"0 0 32 32\" fill=\"none\" stroke=\"%230d1117\" stroke-width=\"2.1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<path d=\"M16 5v17\"/><path d=\"M16 6l8 13h-8\"/><path d=\"M14 9l-6 10h6\"/>"
    "<path d=\"M4 25c2 2 4 2 6 0s4-2 6 0 4 2 6 0 4-2 6 0\"/></svg></div><h1>Kivo <b>"
    "Torrent</b></h1><div class=\"sub\">토렌트 엔진을 준비하는 중…</div><div class=\"bar\">"
    "</div></main></body></html>";

const std::string_view ENGINE_FAILURE_PAGE =
    "data:text/html;charset=utf-8,<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
    "<title>엔진을 시작하지 못했습니다 - Kivo</title><style>"
    "html,body{height:100%25;margin:0}"
    "body{background:%230d1117;color:%23e6edf3;font-family:system-ui,'Noto Sans CJK KR',sans-serif;display:flex;align-items:center;justify-content:center}"
    ".box{display:flex;flex-direction:column;align-items:center;gap:14px;max-width:340px;text-align:center;padding:24px}"
    ".i{width:52px;height:52px;border-radius:14px;background:%23f8514922;color:%23f85149;font-size:26px;line-height:52px}"
    "h1{margin:0;font-size:15px;font-weight:700}.text{font-size:12px;line-height:1.5;color:%239198a1}</style>"
    "</head><body><main><div class=\"box\" role=\"alert\"><div class=\"i\" aria-hidden=\"true\">!</div><h1>"
    "엔진을 시작하지 못했습니다</h1><div class=\"text\">"
    "Kivo 다운로드 엔진이 응답하지 않습니다. 앱을 완전히 종료한 뒤 다시 실행해 주세요. 문제가 계속되면 Kivo 설치 폴더의 engine 폴더에 kivo-engine이 있는지 확인해 주세요.</div>"
    "</div></main></body></html>";

namespace {

// Text as HTML, written for a data URL whose only escapes are "%" and "#".
std::string page_text(std::string_view text) {
  std::string out;
  for (const char c : platform::lossy_utf8(std::string(text))) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&%2339;"; break;
      case '%': out += "%25"; break;
      case '#': out += "%23"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string engine_failure_page(EngineFailureCause cause, std::string_view folder) {
  std::string line;
  switch (cause) {
    case EngineFailureCause::Unknown:
      return std::string(ENGINE_FAILURE_PAGE);
    case EngineFailureCause::NoSpace:
      line = "데이터 폴더가 있는 디스크에 남은 공간이 없습니다. 공간을 확보한 뒤 다시 실행해 주세요.";
      break;
    case EngineFailureCause::NoPermission:
      line = "데이터 폴더에 쓸 권한이 없습니다. 폴더의 권한을 확인한 뒤 다시 실행해 주세요.";
      break;
    case EngineFailureCause::PageCrashed:
      line = "창의 페이지가 거듭 멈췄습니다.";
      break;
  }
  std::string html = "<div class=\"text\" data-cause>" + page_text(line);
  if (!folder.empty()) html += "<br>" + page_text(folder);
  html += "</div>";
  std::string page(ENGINE_FAILURE_PAGE);
  // Inside the column, after its text.
  constexpr std::string_view END = "</div></main></body></html>";
  page.insert(page.size() - END.size(), html);
  return page;
}

}  // namespace kivo::shell
