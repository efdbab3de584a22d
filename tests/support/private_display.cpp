/*
 * Sets up a throwaway desktop for display tests. The constructor either adopts one that a parent
 * process exported through KIVO_PRIVATE_DESKTOP, or creates a temporary root with HOME and XDG
 * folders, starts Xvfb and reads its display number from a pipe. The destructor stops only an Xvfb
 * it started itself, then removes the root.
 */
#include "support/private_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kivo::testing {

PrivateDesktop::PrivateDesktop() {
  // A child process of a test (a death test re-runs the binary) shares its parent's desktop.
  if (const char* shared = std::getenv("KIVO_PRIVATE_DESKTOP"); shared && *shared) {
    const std::string s = shared;
    // The value is "root|display", so "/tmp/kivo-desktop-ab12cd|:99" gives root
    // /tmp/kivo-desktop-ab12cd and display :99; xvfb_ stays -1.
    const auto bar = s.find('|');
    root_ = s.substr(0, bar);
    display_ = s.substr(bar + 1);
    return;
  }
  char tmpl[] = "/tmp/kivo-desktop-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  root_ = tmpl;
  const auto home = root_ / "home";
  const std::pair<const char*, std::filesystem::path> dirs[] = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_RUNTIME_DIR", root_ / "runtime"},
  };
  for (const auto& [name, dir] : dirs) {
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv(name, dir.c_str(), 1);
  }
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  int fds[2];
  // The pipe is close-on-exec, so only the copy on descriptor 3 reaches Xvfb.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  xvfb_ = fork();
  if (xvfb_ == 0) {
    // When pipe2 already returned 3, dup2 onto itself would keep close-on-exec, so the flag is
    // cleared directly.
    if (fds[1] == 3) fcntl(3, F_SETFD, 0);
    else dup2(fds[1], 3);  // the copy is not closed on exec
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') text += c;
  close(fds[0]);
  // Empty text (Xvfb missing or failed) leaves display_ empty, so ok() is false.
  if (!text.empty()) {
    display_ = ":" + text;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("KIVO_PRIVATE_DESKTOP", (root_.string() + "|" + display_).c_str(), 1);
  }
}

PrivateDesktop::~PrivateDesktop() {
  if (xvfb_ <= 0) return;  // shared from the parent
  unsetenv("KIVO_PRIVATE_DESKTOP");
  {
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

}  // namespace kivo::testing
