#pragma once
// Window "main": its settings, and the switch from the splash page to the engine's web interface.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_credential.h"
#include "platform/app.h"
#include "shell/main_page.h"

namespace kivo::shell {

inline constexpr platform::LogicalSize MAIN_WINDOW_SIZE{1240, 780};
inline constexpr platform::LogicalSize MAIN_WINDOW_MIN_SIZE{760, 480};
inline constexpr platform::Rgba WINDOW_BACKGROUND{13, 17, 23, 255};
// Frames show only the page's own origin and blob: documents (every page, frames' own included, has
// this policy): none navigates to a command or to a page the window's allow-list would turn away.
inline constexpr std::string_view MAIN_FRAME_POLICY = "frame-src 'self' blob:";
// Kivo's page's own policy, the one its meta element states (webui/index.html): scripts only from the
// page's files. The web view lets a policy of its own stand in for a page's, so with the engine Kivo
// started, which serves that page, the window holds it too; an external server's pages run as they are.
inline constexpr std::string_view MAIN_PAGE_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'";
inline constexpr unsigned MAIN_WINDOW_RESTORE_FLAGS =
    platform::STATE_SIZE | platform::STATE_POSITION | platform::STATE_MAXIMIZED;

// Hidden, frameless, on the splash page, with the navigation and page-load hooks bound to `ctx`.
platform::WindowConfig main_window_config(const MainPageContext& ctx);

// The engine the shell started, as the engine-wait thread checks and signs in to it.
struct StartedEngine {
  int pid = -1;
  engine::EngineCredential credential;
};

// Body of the engine-wait thread: waits for the port; for an engine the shell started, checks that
// the engine itself listens there and signs in; then has the main thread navigate "main".
void wait_engine_then_navigate(platform::App& app, std::string base_url, std::chrono::steady_clock::time_point t0,
                               std::uint16_t port, std::optional<StartedEngine> started = std::nullopt);

// Main thread: "main" goes to the engine's web interface when it is ready (with the session cookie
// in the web view's store first, when there is one), else to the failure page.
void navigate_main_after_engine_start(platform::App& app, const std::string& base_url, bool ready,
                                      const std::string& session = {});

}  // namespace kivo::shell
