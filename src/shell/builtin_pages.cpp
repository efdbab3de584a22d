/*
 * Builds the shell's built-in pages as data: URLs. There is a fixed splash page, an engine failure
 * page that may be extended with a cause and a folder, and a localised refusal page for an unsafe
 * data folder. Every piece of runtime text goes through page_text, which both HTML-escapes it and
 * applies the page's two URL escapes. page_language picks the refusal page's language from the
 * locale variables, and data_folder_refusal_page fills a REFUSAL_TEXTS entry with the folder and
 * the reason.
 */
#include "shell/builtin_pages.h"

#include <cstdlib>

#include "platform/common/text.h"

namespace kivo::shell {

// Self-contained pages: inline styles, no script, no file and no engine needed. Only "%" and "#"
// are escaped in the data URLs.
const std::string_view SPLASH_PAGE =
    "data:text/html;charset=utf-8,<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>"
    "Kivo</title><style>*{margin:0;padding:0;box-sizing:border-box}"
    "html,body{height:100%25;overflow:hidden}"
    "body{background:radial-gradient(130%25 130%25 at 50%25 -10%25,%2313233f 0%25,%230d1117 "
    "58%25);font-family:system-ui,'Noto Sans CJK "
    "KR',sans-serif;display:flex;align-items:center;justify-content:center;user-select:none;-webkit-user-select:none}"
    ".col{display:flex;flex-direction:column;align-items:center;gap:20px;animation:in .45s ease both}"
    ".logo{width:86px;height:86px;border-radius:23px;background:linear-gradient(150deg,%235c9bff,%233564cf);box-shadow:"
    "0 14px 44px -10px %234c8dffaa,inset 0 1px 0 "
    "%23ffffff40;display:flex;align-items:center;justify-content:center;animation:float 3s ease-in-out infinite}"
    "h1{font-size:25px;font-weight:800;letter-spacing:-0.4px;color:%23e6edf3}"
    "h1 b{font-weight:800;color:%235c9bff}"
    ".sub{margin-top:-6px;font-size:12.5px;color:%238b949e;letter-spacing:0.2px}"
    ".bar{position:relative;width:172px;height:4px;border-radius:999px;background:%231b2331;overflow:hidden}"
    ".bar::after{content:\"\";position:absolute;top:0;bottom:0;left:0;width:45%25;border-radius:999px;background:"
    "linear-gradient(90deg,transparent,%235c9bff,transparent);animation:slide 1.25s ease-in-out infinite}"
    "@keyframes in{from{opacity:0;transform:translateY(7px)}to{opacity:1;transform:none}}"
    "@keyframes float{0%25,100%25{transform:translateY(0)}50%25{transform:translateY(-7px)}}"
    "@keyframes slide{from{left:-45%25}to{left:100%25}}</style></head><body><main class=\"col\">"
    "<div class=\"logo\" aria-hidden=\"true\">"
    "<svg width=\"50\" height=\"50\" viewBox=\"0 0 32 32\" fill=\"none\" stroke=\"%230d1117\" stroke-width=\"2.1\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<path d=\"M16 5v17\"/><path d=\"M16 6l8 13h-8\"/><path d=\"M14 9l-6 10h6\"/>"
    "<path d=\"M4 25c2 2 4 2 6 0s4-2 6 0 4 2 6 0 4-2 6 0\"/></svg></div><h1>Kivo <b>"
    "Torrent</b></h1><div class=\"sub\">토렌트 엔진을 준비하는 중…</div><div class=\"bar\">"
    "</div></main></body></html>";

// engine_failure_page inserts its cause text just before the END text it expects at the very end
// of this page, so the page must keep ending with it.
const std::string_view ENGINE_FAILURE_PAGE =
    "data:text/html;charset=utf-8,<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
    "<title>엔진을 시작하지 못했습니다 - Kivo</title><style>"
    "html,body{height:100%25;margin:0}"
    "body{background:%230d1117;color:%23e6edf3;font-family:system-ui,'Noto Sans CJK "
    "KR',sans-serif;display:flex;align-items:center;justify-content:center}"
    ".box{display:flex;flex-direction:column;align-items:center;gap:14px;max-width:340px;text-align:center;padding:"
    "24px}"
    ".i{width:52px;height:52px;border-radius:14px;background:%23f8514922;color:%23f85149;font-size:26px;line-height:"
    "52px}"
    "h1{margin:0;font-size:15px;font-weight:700}.text{font-size:12px;line-height:1.5;color:%239198a1}</style>"
    "</head><body><main><div class=\"box\" role=\"alert\"><div class=\"i\" aria-hidden=\"true\">!</div><h1>"
    "엔진을 시작하지 못했습니다</h1><div class=\"text\">"
    "Kivo 다운로드 엔진이 응답하지 않습니다. 앱을 완전히 종료한 뒤 다시 실행해 주세요. 문제가 계속되면 Kivo 설치 "
    "폴더의 engine 폴더에 kivo-engine이 있는지 확인해 주세요.</div>"
    "</div></main></body></html>";

namespace {

// Text as HTML, written for a data URL whose only escapes are "%" and "#".
std::string page_text(std::string_view text) {
  std::string out;
  // After lossy_utf8, the bytes of multibyte characters match no case and are copied as they are.
  for (const char c : platform::lossy_utf8(std::string(text))) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The apostrophe's entity needs its "#" escaped too: the web view decodes "&%2339;" to
      // "&#39;".
      case '\'': out += "&%2339;"; break;
      // Escaping "%" keeps a literal percent sign from being read as a URL escape, so "50%"
      // becomes "50%25".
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
    // Unknown adds nothing and returns the generic page as it is.
    case EngineFailureCause::Unknown: return std::string(ENGINE_FAILURE_PAGE);
    case EngineFailureCause::NoSpace:
      line = "데이터 폴더가 있는 디스크에 남은 공간이 없습니다. 공간을 확보한 뒤 다시 실행해 주세요.";
      break;
    case EngineFailureCause::NoPermission:
      line = "데이터 폴더에 쓸 권한이 없습니다. 폴더의 권한을 확인한 뒤 다시 실행해 주세요.";
      break;
    case EngineFailureCause::PageCrashed: line = "창의 페이지가 거듭 멈췄습니다."; break;
  }
  // data-cause marks the added line; the cause text and the folder are each escaped on their own.
  std::string html = "<div class=\"text\" data-cause>" + page_text(line);
  // An empty folder adds no line break and no folder text.
  if (!folder.empty()) html += "<br>" + page_text(folder);
  html += "</div>";
  std::string page(ENGINE_FAILURE_PAGE);
  // Inside the column, after its text.
  constexpr std::string_view END = "</div></main></body></html>";
  // The insertion point is END's length before the end. That puts the new div after the existing
  // text div and inside the box that END's first closing div ends.
  page.insert(page.size() - END.size(), html);
  return page;
}

namespace {

// One language's texts for data_folder_refusal_page. lang is matched against page_language's
// result, and the last six fields are the reasons refusal_reason can pick.
struct RefusalTexts {
  std::string_view lang;
  std::string_view heading;
  std::string_view rule;
  std::string_view not_used;  // "{folder}" and "{reason}" stand for the folder and the reason
  std::string_view remedy;
  std::string_view other_owner, writable_by_all, writable_by_group, link, relative, not_writable;
};

// The first entry, English, is the fallback for any language that is not listed.
constexpr RefusalTexts REFUSAL_TEXTS[] = {
    {"en", "Kivo cannot keep its data safe here",
     "Kivo keeps its data only in a folder that no other account on this computer can change.",
     "{folder} is not used: {reason}.",
     "Make this folder and every folder above it writable by you alone (for example with chmod go-w), or set "
     "XDG_DATA_HOME to a folder of your own, then start Kivo again. No engine was started.",
     "it belongs to another account", "every account on this computer can write to it",
     "other accounts of its group can write to it", "it is a link, and another account may have made it",
     "it is not a full path", "it cannot be created or written"},
    {"ko", "Kivo가 데이터를 안전하게 보관할 수 없습니다",
     "Kivo는 이 컴퓨터의 다른 계정이 바꿀 수 없는 폴더에만 데이터를 저장합니다.",
     "{folder} 폴더는 사용하지 않습니다: {reason}.",
     "이 폴더와 그 위의 모든 폴더를 본인만 쓸 수 있게 하거나(예: chmod go-w) XDG_DATA_HOME을 본인의 폴더로 "
     "지정한 뒤 Kivo를 다시 실행해 주세요. 엔진은 시작하지 않았습니다.",
     "다른 계정의 폴더입니다", "이 컴퓨터의 모든 계정이 쓸 수 있습니다", "그룹의 다른 계정이 쓸 수 있습니다",
     "링크이며 다른 계정이 만들었을 수 있습니다", "전체 경로가 아닙니다", "만들거나 쓸 수 없습니다"},
    {"ja", "Kivo はデータを安全に保存できません",
     "Kivo は、このコンピューターの他のアカウントが変更できないフォルダーにのみデータを保存します。",
     "{folder} は使用しません: {reason}。",
     "このフォルダーとその上のすべてのフォルダーを自分だけが書き込めるようにするか (例: chmod go-w)、"
     "XDG_DATA_HOME を自分のフォルダーに設定してから、Kivo をもう一度起動してください。エンジンは起動していません。",
     "別のアカウントのフォルダーです", "このコンピューターのすべてのアカウントが書き込めます",
     "そのグループの他のアカウントが書き込めます", "リンクであり、別のアカウントが作成した可能性があります",
     "完全なパスではありません", "作成も書き込みもできません"},
    {"zh", "Kivo 无法安全地保存数据", "Kivo 只在这台计算机上其他帐户无法更改的文件夹中保存数据。",
     "未使用 {folder}：{reason}。",
     "请让此文件夹及其上方的所有文件夹只有您自己可以写入（例如使用 chmod go-w），或将 XDG_DATA_HOME "
     "设为您自己的文件夹，然后重新启动 Kivo。引擎未启动。",
     "它属于另一个帐户", "这台计算机上的所有帐户都可以写入", "其所属组中的其他帐户可以写入",
     "它是一个链接，可能由另一个帐户创建", "它不是完整路径", "无法创建或写入"},
};

std::string_view refusal_reason(const RefusalTexts& t, std::string_view reason) {
  if (reason == "other-owner") return t.other_owner;
  if (reason == "writable-by-all") return t.writable_by_all;
  if (reason == "writable-by-group") return t.writable_by_group;
  if (reason == "link") return t.link;
  if (reason == "relative") return t.relative;
  // Any reason code not listed, an empty one included, shows the not_writable text.
  return t.not_writable;
}

std::string replaced(std::string_view text, std::string_view name, std::string_view value) {
  std::string out(text);
  // Only the first occurrence is replaced, and text without the name is returned unchanged.
  if (const auto at = out.find(name); at != std::string::npos) out.replace(at, name.size(), value);
  return out;
}

}  // namespace

std::string_view page_language() {
  // The first variable that is set and non-empty decides, in POSIX precedence. LC_ALL="C" gives
  // "en" even when LANG starts with "ko", while an empty LC_ALL lets LANG decide.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    const std::string_view v(value);
    // A prefix test: "ko_KR.UTF-8" gives "ko" and "zh_TW" gives "zh".
    for (const std::string_view id : {"ko", "ja", "zh"})
      if (v.starts_with(id)) return id;
    return "en";
  }
  // With no variable set, the language is English.
  return "en";
}

std::string data_folder_refusal_page(std::string_view language, std::string_view folder, std::string_view reason) {
  // t starts at the English entry and moves to an entry whose lang matches, if there is one.
  const RefusalTexts* t = &REFUSAL_TEXTS[0];
  for (const auto& texts : REFUSAL_TEXTS)
    if (texts.lang == language) t = &texts;
  // The folder and the reason are put in as text, each on its own.
  const std::string marker_folder = "\x01", marker_reason = "\x02";
  // The placeholders become control characters before escaping, and page_text's switch leaves
  // those alone. They are then swapped for the escaped folder and reason, so a folder path that
  // itself contains "{reason}" is not filled in.
  std::string line = page_text(replaced(replaced(t->not_used, "{folder}", marker_folder), "{reason}", marker_reason));
  // Only the folder is wrapped in a code element, added after escaping so that the element stays
  // markup.
  line = replaced(line, marker_folder, "<code>" + page_text(folder) + "</code>");
  // The reason code is shown as refusal_reason's text in the chosen language, never as it was
  // given.
  line = replaced(line, marker_reason, page_text(refusal_reason(*t, reason)));
  // The raw reason code is still placed, escaped, in the data-refusal attribute. lang comes from
  // the chosen entry, so it is "en" for any unlisted language.
  return "data:text/html;charset=utf-8,<!doctype html><html lang=\"" + std::string(t->lang) +
         "\"><head><meta charset=\"utf-8\"><title>" + page_text(t->heading) +
         "</title><style>"
         "html,body{height:100%25;margin:0}"
         "body{background:%230d1117;color:%23e6edf3;font-family:system-ui,'Noto Sans CJK "
         "KR',sans-serif;display:flex;align-items:center;justify-content:center}"
         "main{display:flex;flex-direction:column;align-items:center;gap:14px;max-width:420px;text-align:center;"
         "padding:24px}"
         "h1{font-size:15px;font-weight:700;margin:0}p{font-size:12.5px;line-height:1.55;color:%23b1bac4;margin:0;word-"
         "break:keep-all}"
         "code{color:%23e6edf3;word-break:break-all}</style></head><body><main data-refusal=\"" +
         page_text(reason) + "\"><h1>" + page_text(t->heading) + "</h1><p>" + page_text(t->rule) +
         "</p><p data-folder>" + line + "</p><p>" + page_text(t->remedy) + "</p></main></body></html>";
}

}  // namespace kivo::shell
