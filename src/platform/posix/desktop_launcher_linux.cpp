#include "platform/posix/desktop_launcher_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/common/text.h"
#include "platform/files.h"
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

// Points `name` in the folder `bin` at `target`: a link of its own beside it, renamed over whatever
// stands there. `bin` is made the user's alone and is never a link, and the folder that holds it is one
// that no other account can write, so nobody can swap the link or the folder after it is made.
Result<void> point_link(const fs::path& bin, const std::string& name, const fs::path& target) {
  const fs::path holder = bin.parent_path();
  if (const auto trust = folder_trust(holder); foreign_folder(trust))
    return err(holder.string() + ": " + std::string(folder_trust_reason(trust)));
  if (auto made = ensure_private_dir(bin); !made) return err(made.error());
  // Its parents may have been made just now.
  if (const auto trust = folder_trust(holder); trust != FolderTrust::Ours)
    return err(holder.string() + ": " + std::string(folder_trust_reason(trust)));
  const int dir = ::open(bin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return err(bin.string() + ": " + std::strerror(errno));
  std::string now(4096, '\0');
  const ssize_t n = ::readlinkat(dir, name.c_str(), now.data(), now.size());
  Result<void> result;
  if (n < 0 || now.substr(0, static_cast<std::size_t>(n)) != target.string()) {
    const std::string temporary = "." + name + "." + std::to_string(::getpid());
    ::unlinkat(dir, temporary.c_str(), 0);
    if (::symlinkat(target.c_str(), dir, temporary.c_str()) != 0 ||
        ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
      result = err((bin / name).string() + ": " + std::strerror(errno));
      ::unlinkat(dir, temporary.c_str(), 0);
    }
  }
  ::close(dir);
  return result;
}

}  // namespace

std::string desktop_program(std::string_view identifier, const std::string& exe) {
  if (exec_plain_path(exe)) return exe;
  const auto data = xdg_data_home();
  if (!data) return exe;
  std::string name = fs::path(exe).filename().string();
  if (!exec_plain_path("/" + name)) name = "kivo";
  const fs::path bin = *data / std::string(identifier) / "bin";
  const fs::path link = bin / name;
  if (!exec_plain_path(link.string())) {
    log::warn("the program's path " + lossy_utf8(exe) + " and " + lossy_utf8(link.string()) +
              " hold characters that xdg-open cannot start a program from");
    return exe;
  }
  if (auto pointed = point_link(bin, name, exe); !pointed) {
    log::warn("cannot make the link " + link.string() + " to the program: " + pointed.error());
    return exe;
  }
  return link.string();
}

}  // namespace kivo::platform
