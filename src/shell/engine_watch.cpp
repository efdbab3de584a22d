/*
 * Keeps track of whether pages at the engine's address may be trusted, and reacts once when the
 * engine ends. EngineTrust holds its two flags under one mutex: check_page_load sets page_ok_ from
 * both checks, page_trusted later rechecks only that the engine is alive, and end clears trust for
 * good. watch_engine arranges for on_engine_ended to run, which reaps the child, drops the session
 * and window trust, and, unless Kivo is closing, shows the failure page. The failure state in
 * EnginePageState lets a failure page whose load was cancelled be loaded again.
 */
#include "shell/engine_watch.h"

#include <cerrno>

#include "engine/data_location.h"
#include "engine/engine_session.h"
#include "platform/common/text.h"
#include "platform/log.h"
#include "platform/net.h"
#include "shell/app_state.h"
#include "shell/main_page.h"
#include "shell/payload.h"
#include "shell/pending_adds.h"

namespace kivo::shell {

bool EngineTrust::check_page_load() {
  std::lock_guard lock(mu_);
  // owns_port runs only here, once per page load; the result is cached for page_trusted.
  page_ok_ = !ended_ && checks_.alive() && checks_.owns_port();
  return page_ok_;
}

bool EngineTrust::page_trusted() {
  std::lock_guard lock(mu_);
  return page_ok_ && !ended_ && checks_.alive();
}

bool EngineTrust::end() {
  std::lock_guard lock(mu_);
  page_ok_ = false;
  // std::exchange hands back the earlier ended_, so only the first call returns true.
  return !std::exchange(ended_, true);
}

bool EngineTrust::ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

EngineTrust::Checks engine_child_checks(platform::App& app, int pid, std::uint16_t port) {
  EngineTrust::Checks checks;
  // The EngineChild state is looked up on every call; without it the engine counts as ended. An
  // empty try_wait means no exit status yet, so the child still runs.
  checks.alive = [&app] {
    const auto engine = app.try_state<kivo::engine::EngineChild>();
    if (!engine) return false;
    std::lock_guard lock(engine->mu);
    return engine->child && !engine->child->try_wait();
  };
  checks.owns_port = [pid, port] { return platform::loopback_port_owned_by(pid, port); };
  return checks;
}

void watch_engine(platform::App& app, int pid) {
  // If the watch cannot be set up, this is only logged, and the engine's end is not reported here.
  if (auto watched = app.watch_process(pid, [&app] { on_engine_ended(app); }); !watched)
    log::warn("the engine is not watched: " + watched.error());
}

EngineFailureCause failure_cause_of(const std::filesystem::path& profile) {
  // An empty path is never probed.
  if (profile.empty()) return EngineFailureCause::Unknown;
  // Only these errno values name a cause; any other value the probe returns gives Unknown.
  switch (engine::probe_dir_write_error(profile)) {
    case ENOSPC:
    case EDQUOT: return EngineFailureCause::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS: return EngineFailureCause::NoPermission;
    default: return EngineFailureCause::Unknown;
  }
}

void on_engine_ended(platform::App& app) {
  const auto trust = app.try_state<EngineTrust>();
  // No EngineTrust means the engine is not Kivo's own; a false end() means an earlier call already
  // cleaned up, so this work runs at most once.
  if (!trust || !trust->end()) return;
  // Reaped now, so no zombie stays behind.
  std::optional<int> code;
  if (const auto engine = app.try_state<kivo::engine::EngineChild>()) {
    std::lock_guard lock(engine->mu);
    // try_wait both reaps the child and yields its exit code for the log; the code stays empty if
    // no status is available.
    if (engine->child) code = engine->child->try_wait();
  }
  if (const auto session = app.try_state<engine::EngineSession>()) {
    std::lock_guard lock(session->mu);
    session->cookie.clear();
  }
  // Whatever answers at the engine's address from now on is not the engine: it gets neither the page
  // key nor the session.
  if (auto main = app.find_window(MAIN_WINDOW_LABEL)) {
    // Revocation and cookie removal come before the Closing check, so they also happen during the
    // exit.
    main->revoke_trust();
    (void)main->delete_cookies(trust->base_url(), engine::ENGINE_SESSION_COOKIE);
  }
  // During the exit the engine ends on purpose.
  if (app.handover_refusal() == platform::HandoverRefusal::Closing) return;
  log::error("the engine ended" + (code ? " with exit code " + std::to_string(*code) : std::string()));
  show_engine_failure_probed(app);
}

void show_engine_failure_probed(platform::App& app) {
  const auto trust = app.try_state<EngineTrust>();
  show_engine_failure_probed(app, trust ? trust->profile() : std::filesystem::path());
}

void show_engine_failure_probed(platform::App& app, const std::filesystem::path& profile) {
  const auto cause = failure_cause_of(profile);
  // With no known cause, the page shows no folder and nothing extra is logged.
  if (cause == EngineFailureCause::Unknown) return show_engine_failure(app, cause);
  const std::string folder = platform::lossy_utf8(profile.string());
  log::error("the engine's profile folder " + folder +
             (cause == EngineFailureCause::NoSpace ? " has no space left" : " cannot be written"));
  show_engine_failure(app, cause, folder);
}

void show_engine_failure(platform::App& app, EngineFailureCause cause, const std::string& folder) {
  show_failure_page(app, engine_failure_page(cause, folder));
}

void show_failure_page(platform::App& app, const std::string& page) {
  // The attempt count starts at 1 because the navigation below is the first load.
  app.refuse_handovers(platform::HandoverRefusal::NoEngine);
  mark_page_gone(app);
  if (const auto state = app.try_state<EnginePageState>()) {
    std::lock_guard lock(state->mu);
    state->failed = true;
    state->failure_page = page;
    state->failure_page_loads = 1;
  }
  // If the window is gone, the failure is still recorded for later loads.
  if (auto main = app.find_window(MAIN_WINDOW_LABEL)) (void)main->navigate(page);
}

bool is_shown_failure_page(EnginePageState& page, const std::string& url) {
  std::string shown;
  {
    // The page is copied under the lock and compared outside it, so decoding holds no lock.
    std::lock_guard lock(page.mu);
    if (!page.failed) return false;
    shown = page.failure_page;
  }
  if (url == shown) return true;
  const auto decoded = percent_decode(url);
  // If url does not decode, the result is false; the two decoded forms must match exactly.
  return decoded && decoded == percent_decode(shown);
}

void failure_page_again(platform::App& app, EnginePageState& page, const std::string& finished_url) {
  // The failure page itself finished, so there is nothing to redo.
  if (is_shown_failure_page(page, finished_url)) return;
  std::string again;
  {
    std::lock_guard lock(page.mu);
    // With FAILURE_PAGE_ATTEMPTS at 50 and the first show counted as 1, at most 49 further
    // navigations follow.
    if (!page.failed || page.failure_page_loads >= FAILURE_PAGE_ATTEMPTS) return;
    ++page.failure_page_loads;
    again = page.failure_page;
  }
  if (auto main = app.find_window(MAIN_WINDOW_LABEL)) (void)main->navigate(again);
}

}  // namespace kivo::shell
