// The navigation hook of window "main" on the fake platform: command parsing, payload decoding,
// the commands themselves and the allow-list. Input: one byte choosing the page the window shows
// (one of a few, or the text up to the first line feed), then the navigation's URL.
//   - no command has any effect unless the window shows a page of the engine's origin;
//   - from the engine's own page, "kivo-quit:" and "kivo-hide:" do act (the check above is not empty);
//   - a payload decodes to UTF-8 or to nothing, and the page's encoding decodes back to its text;
//   - other navigations go ahead only to the loopback host over http and to about, blob, data and the
//     shell's own pages (no built-in page after the engine's); what goes to the browser is the URL.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bridge/navigation_command.h"
#include "engine/app_config.h"
#include "engine/data_location.h"
#include "platform/common/text.h"
#include "private_home.h"
#include "shell/app_state.h"
#include "shell/exit_sequence.h"
#include "shell/main_window.h"
#include "shell/payload.h"
#include "support/fake_platform.h"
#include "support/page_encoding.h"

namespace {

namespace platform = kivo::platform;
namespace bridge = kivo::bridge;
namespace shell = kivo::shell;
using kivo::testing::FakeApp;

constexpr std::string_view ENGINE = "http://127.0.0.1:8384";

// Async work (update checks, torrent creation) is counted and never run.
class FuzzApp : public FakeApp {
 public:
  using FakeApp::FakeApp;
  void spawn_async_task(std::function<void()>) override { ++tasks; }
  int tasks = 0;
};

[[noreturn]] void fail(const char* what, const std::string& page, const std::string& url) {
  std::fprintf(stderr, "main_navigation: %s\npage: %s\nurl: %s\n", what, page.c_str(), url.c_str());
  std::abort();
}

// The URL as a browser reads it: tabs and line breaks dropped, controls and spaces at both ends trimmed.
std::string browser_form(std::string_view text) {
  std::string url;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= ' ') url.pop_back();
  const auto start = std::find_if(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
  url.erase(url.begin(), start);
  return url;
}

// Host and port of an http URL, as "host:port" or "host"; none for another scheme.
std::optional<std::string> http_authority(std::string_view text) {
  const std::string url = browser_form(text);
  if (url.size() < 7 || kivo::platform::ascii_lowercase(url.substr(0, 7)) != "http://") return std::nullopt;
  std::string authority = url.substr(7);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  return kivo::platform::ascii_lowercase(authority);
}

// The engine's origin: host 127.0.0.1 and port 8384 (leading zeros allowed). The web view reports a
// page's URL serialized, with no control character left in it; a URL that holds one is no page of
// any origin.
bool engine_origin(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return false;
  const auto authority = http_authority(url);
  if (!authority || !authority->starts_with("127.0.0.1:")) return false;
  std::string_view port = std::string_view(*authority).substr(10);
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return port == "8384";
}

// What the allow-list may let through: the loopback host over http on any port, and pages of the
// schemes about, blob, data and the shell's own; no built-in page once the engine's page has loaded.
bool may_load(std::string_view url, bool ui_loaded_once) {
  if (const auto authority = http_authority(url)) {
    const std::string host = authority->substr(0, authority->find(':'));
    return host == "127.0.0.1" || host == "localhost";
  }
  if (ui_loaded_once && url.starts_with("data:text/html")) return false;
  const std::string lower = kivo::platform::ascii_lowercase(browser_form(url));
  for (const std::string_view scheme : {"about:", "blob:", "data:", "kivo:"}) {
    if (lower.starts_with(scheme)) return true;
  }
  return false;
}

void check_payload_decoding(std::string_view payload, const std::string& page, const std::string& url) {
  const auto decoded = shell::percent_decode(payload);
  if (decoded && !kivo::platform::is_valid_utf8(*decoded)) fail("a payload decoded to invalid UTF-8", page, url);
  if (kivo::platform::is_valid_utf8(payload)) {
    const auto back = shell::percent_decode(kivo::testing::encode_uri_component(payload));
    if (!back || *back != payload) fail("an encoded payload did not decode to its text", page, url);
  }
}

const std::array<std::string, 12> PAGES = {
    std::string(ENGINE) + "/",
    std::string(ENGINE) + "/index.html?x=1#y",
    "http://127.0.0.1:8385/",
    "http://localhost:8384/",
    "https://127.0.0.1:8384/",
    "http://127.0.0.1:8384@example.com/",
    "http://example.com/?http://127.0.0.1:8384/",
    "data:text/html,<p>splash</p>",
    "about:blank",
    "blob:http://127.0.0.1:8384/1",
    "",
    "kivo-quit:1",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivo::fuzz::use_private_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string page;
  if (data[0] < PAGES.size() * 16) {
    page = PAGES[data[0] % PAGES.size()];
  } else {
    const auto lf = rest.find('\n');
    page = std::string(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  }
  const std::string url(rest);

  // A data-folder change creates the folder it names and copies the profile there: only folders in
  // the private home.
  if (url.starts_with("kivo-setdatadir:")) {
    const auto dir = shell::percent_decode(std::string_view(url).substr(16));
    const std::string home = std::getenv("HOME");
    const std::string root = std::filesystem::path(home).parent_path().string() + "/";
    const std::string_view folder = dir ? kivo::platform::trim_unicode_space(*dir) : std::string_view();
    if (folder.starts_with('/') && (folder.find("..") != std::string_view::npos || !folder.starts_with(root))) return 0;
  }

  const auto data_root = kivo::engine::default_data_root();
  if (!data_root) fail("the private home has no trusted data root", page, url);
  const auto config_file = *data_root / kivo::engine::APP_CONFIG_FILE;
  std::error_code ec;
  std::filesystem::remove(config_file, ec);

  platform::Builder b;
  b.manage(std::make_shared<shell::CloseToTray>())
      .add_deep_link()
      .add_opener()
      .add_clipboard()
      .add_dialogs()
      .on_window_event(shell::handle_window_event);
  auto context = kivo::testing::empty_context();
  context.package.version = {0, 3, 45};
  auto app = std::make_unique<FuzzApp>(std::move(b).take_spec(), std::move(context));
  shell::MainPageContext ctx;
  ctx.app = app.get();
  ctx.base_url = std::string(ENGINE);
  ctx.trusted_origin = std::string(ENGINE);
  ctx.t0 = std::chrono::steady_clock::now();
  if (!app->create_window(shell::main_window_config(ctx)).ok()) std::abort();
  auto main = app->window(shell::MAIN_WINDOW_LABEL);
  main->finish_load(page);
  main->clear_records();
  app->fake_clipboard()->text = "clip";

  const bool allowed = main->navigate_page(url);
  app->drain();
  app->fake_dialogs()->wait_idle();
  app->drain();

  if (const auto cmd = bridge::parse_navigation_command(url)) {
    if (allowed) fail("a command navigation went ahead", page, url);
    check_payload_decoding(cmd->payload, page, url);
    const bool acted = !app->fake_opener()->opened().empty() || !app->fake_opener()->revealed().empty() ||
                       !main->evals().empty() || !main->calls().empty() || app->exit_code() || app->restarts() > 0 ||
                       !app->try_state<shell::CloseToTray>()->value.load() ||
                       !app->fake_deep_link()->registered.empty() || !app->fake_associations()->registered.empty() ||
                       !app->fake_power()->calls().empty() || !app->fake_dialogs()->requests().empty() ||
                       app->tasks > 0 || std::filesystem::exists(config_file);
    const bool trusted = engine_origin(page);
    if (acted && !trusted) fail("a command acted for a page outside the engine's origin", page, url);
    if (trusted && cmd->kind == bridge::NavigationCommandKind::Quit && !app->exit_code())
      fail("kivo-quit: from the engine's page did not quit", page, url);
    if (trusted && cmd->kind == bridge::NavigationCommandKind::Hide && main->calls().empty())
      fail("kivo-hide: from the engine's page did not hide", page, url);
  } else if (allowed && !may_load(url, ctx.ui_loaded_once->load())) {
    fail("the allow-list let a navigation through that it must not", page, url);
  } else if (!allowed && !app->fake_opener()->opened().empty()) {
    const auto opened = app->fake_opener()->opened();
    if (opened.size() != 1 || opened[0] != url) fail("the browser was given another URL", page, url);
    const std::string lower = kivo::platform::ascii_lowercase(browser_form(url));
    if (!lower.starts_with("http:") && !lower.starts_with("https:"))
      fail("a non-web URL went to the browser", page, url);
  }

  return 0;
}
