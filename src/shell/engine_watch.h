#pragma once
// The engine Kivo started, watched while Kivo runs. Pages at the engine's address are trusted only
// while that engine lives and alone listens at its port; when it ends, the window shows the failure
// page and second starts are told that nothing would reach it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "engine/engine_child.h"
#include "platform/app.h"
#include "shell/app_state.h"
#include "shell/builtin_pages.h"

namespace kivo::shell {

// Managed state, there only when Kivo started the engine.
class EngineTrust {
 public:
  // How the engine is looked at.
  struct Checks {
    std::function<bool()> alive;      // the child has not ended
    std::function<bool()> owns_port;  // the child, or a process below it, alone listens at its port
  };
  EngineTrust(Checks checks, std::string base_url, std::filesystem::path profile)
      : checks_(std::move(checks)), base_url_(std::move(base_url)), profile_(std::move(profile)) {}

  // Checked afresh before a page of the engine's address loads; the answer holds for that page.
  bool check_page_load();
  // The page shown may send commands and calls: its load passed the check and the engine still lives.
  bool page_trusted();
  // Nothing is trusted from now on; false when that was so already.
  bool end();
  bool ended() const;

  const std::string& base_url() const { return base_url_; }
  const std::filesystem::path& profile() const { return profile_; }

 private:
  Checks checks_;
  std::string base_url_;
  std::filesystem::path profile_;
  mutable std::mutex mu_;
  bool ended_ = false;
  bool page_ok_ = false;
};

// The checks of the child held in EngineChild, process `pid`, listening at `port`.
EngineTrust::Checks engine_child_checks(platform::App& app, int pid, std::uint16_t port);

// Starts watching the engine child `pid`: once it ends, on_engine_ended runs on the main thread.
void watch_engine(platform::App& app, int pid);

// Main thread. The engine has ended: it is reaped, its address is trusted no more (no page key, no
// session cookie, no command) and the failure page shows, naming the cause the profile folder's write
// probe finds.
void on_engine_ended(platform::App& app);

// What the write probe of the engine's profile folder finds: no space, no permission, or nothing.
EngineFailureCause failure_cause_of(const std::filesystem::path& profile);

// Main thread. Window "main" shows the failure page for the rest of the run: the engine's page is
// up no more, and second starts are refused from now on. A navigation of the old page cancels the
// load of the failure page: it is loaded again when another page finishes instead.
void show_engine_failure(platform::App& app, EngineFailureCause cause, const std::string& folder = {});
// `url` is the failure page shown now (the web view hands the URL over escaped its own way).
bool is_shown_failure_page(EnginePageState& page, const std::string& url);
// A load of another page than the failure page finished after the failure: the failure page is loaded
// again, up to FAILURE_PAGE_ATTEMPTS times.
void failure_page_again(platform::App& app, EnginePageState& page, const std::string& finished_url);
inline constexpr int FAILURE_PAGE_ATTEMPTS = 50;
// The same with the cause the write probe of the engine's profile folder finds (none without an
// engine of Kivo's own).
void show_engine_failure_probed(platform::App& app);
// Shows `page` (a built-in page) in place of the engine's, for good: hand-overs are refused, and the
// page is drawn again when the window's page process ends.
void show_failure_page(platform::App& app, const std::string& page);
// The same with the cause the write probe of `profile` finds (none for an empty path).
void show_engine_failure_probed(platform::App& app, const std::filesystem::path& profile);

}  // namespace kivo::shell
