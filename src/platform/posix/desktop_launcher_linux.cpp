#include "platform/posix/desktop_launcher_linux.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/common/text.h"
#include "platform/log.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {

namespace fs = std::filesystem;

bool exec_plain_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || !is_valid_utf8(path)) return false;
  return std::all_of(path.begin(), path.end(), [](unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,@").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

namespace {

// Points `link` at `target`: a link of its own beside it, renamed over whatever stands there.
bool point_link(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(link, ec)) && fs::read_symlink(link, ec) == target && !ec) return true;
  fs::create_directories(link.parent_path(), ec);
  const fs::path temporary = link.parent_path() / ("." + link.filename().string() + "." + std::to_string(::getpid()));
  fs::remove(temporary, ec);
  fs::create_symlink(target, temporary, ec);
  if (!ec) fs::rename(temporary, link, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string desktop_program(std::string_view identifier, const std::string& exe) {
  if (exec_plain_path(exe)) return exe;
  const auto data = xdg_data_home();
  if (!data) return exe;
  std::string name = fs::path(exe).filename().string();
  if (!exec_plain_path("/" + name)) name = "kivo";
  const fs::path link = *data / std::string(identifier) / "bin" / name;
  if (!exec_plain_path(link.string())) {
    log::warn("the program's path " + lossy_utf8(exe) + " and " + lossy_utf8(link.string()) +
              " hold characters that xdg-open cannot start a program from");
    return exe;
  }
  if (!point_link(link, exe)) {
    log::warn("cannot make the link " + link.string() + " to the program");
    return exe;
  }
  return link.string();
}

}  // namespace kivo::platform
