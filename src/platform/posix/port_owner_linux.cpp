// The owner of a listening socket: its inode in /proc/net/tcp among the descriptors in /proc/<pid>/fd.
#include "platform/posix/port_owner_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>
#include <string>
#include <utility>

#include "platform/net.h"

namespace kivo::platform {
namespace {

// Compared with the state column (f[3]) of each table row; rows in any other state are skipped.
constexpr std::string_view LISTEN = "0A";

bool reaches_loopback(std::string_view address) {
  // Addresses are hexadecimal words in the kernel's byte order.
  static constexpr std::string_view ACCEPTED[] = {
      "0100007F", "00000000",              // 127.0.0.1, 0.0.0.0
      "00000000000000000000000000000000",  // ::
      "0000000000000000FFFF00000100007F",  // ::ffff:127.0.0.1
  };
  for (auto a : ACCEPTED)
    if (address == a) return true;
  return false;
}

// Splits on runs of blanks and tabs, so leading padding and repeated separators produce no empty
// fields: "  a  b" gives {"a","b"}. The views point into line, which must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Any open failure, including a process that has already ended, gives an empty string, which every
// caller treats as nothing found.
std::string read_all(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text = read_to_end(fd);
  ::close(fd);
  return text;
}

bool is_number(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

std::vector<int> numeric_entries(const std::string& dir) {
  std::vector<int> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    // Skips ".", ".." and every other non-numeric name, so only process or descriptor numbers are
    // collected.
    if (!is_number(e->d_name)) continue;
    int v = 0;
    std::from_chars(e->d_name, e->d_name + std::char_traits<char>::length(e->d_name), v);
    out.push_back(v);
  }
  ::closedir(d);
  return out;
}

// The parent of a process from /proc/<pid>/stat ("pid (comm) state ppid ..."; comm may hold anything).
int parent_of(int pid) {
  const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' ends the command name, so a name such as "a) b" cannot shift the fields; after
  // it, f[0] is the state and f[1] the parent id.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  const auto f = fields(std::string_view(stat).substr(close + 1));
  if (f.size() < 2) return -1;
  int ppid = -1;
  std::from_chars(f[1].data(), f[1].data() + f[1].size(), ppid);
  return ppid;
}

// The process and every process below it.
std::set<int> process_tree(int root) {
  std::set<int> tree{root};
  std::vector<std::pair<int, int>> links;
  for (int pid : numeric_entries("/proc")) links.emplace_back(pid, parent_of(pid));
  // Repeats until a pass adds nothing, because /proc order does not put parents before their
  // children; a grandchild listed before its parent joins on a later pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : links)
      if (tree.count(ppid) && tree.insert(pid).second) grew = true;
  }
  return tree;
}

std::set<std::uint64_t> socket_inodes_of(int pid) {
  std::set<std::uint64_t> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (int fd : numeric_entries(dir)) {
    char buf[64];
    const std::string link = dir + "/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) continue;
    const std::string_view target(buf, static_cast<std::size_t>(n));
    // A socket descriptor's link reads like "socket:[12345]"; links to files, pipes and the like
    // are skipped.
    if (!target.starts_with("socket:[") || !target.ends_with("]")) continue;
    std::uint64_t inode = 0;
    // Drops the 8-character "socket:[" prefix and the closing bracket, leaving only the digits.
    const auto digits = target.substr(8, target.size() - 9);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), inode).ec == std::errc()) out.insert(inode);
  }
  return out;
}

}  // namespace

std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file; any failure other than EINTR also ends the loop and returns what was
    // gathered so far.
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::uint64_t> loopback_listener_inodes(std::string_view table, std::uint16_t port) {
  std::vector<std::uint64_t> out;
  bool header = true;
  while (!table.empty()) {
    const auto end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    // A last line without a newline is still handled; the rest of the table then becomes empty and
    // the loop stops.
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    // The first line is the column header; exchange yields true only on that first pass.
    if (std::exchange(header, false)) continue;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    const auto f = fields(line);
    if (f.size() < 10 || f[3] != LISTEN) continue;
    const auto colon = f[1].find(':');
    if (colon == std::string_view::npos) continue;
    unsigned local_port = 0;
    const auto p = f[1].substr(colon + 1);
    // The port is written in hexadecimal, so port 8080 appears as "1F90".
    if (std::from_chars(p.data(), p.data() + p.size(), local_port, 16).ec != std::errc() || local_port != port)
      continue;
    if (!reaches_loopback(f[1].substr(0, colon))) continue;
    std::uint64_t inode = 0;
    // f[9] is the inode column, written in decimal.
    if (std::from_chars(f[9].data(), f[9].data() + f[9].size(), inode).ec == std::errc()) out.push_back(inode);
  }
  return out;
}

bool loopback_port_owned_by(int pid, std::uint16_t port) {
  if (pid <= 0) return false;
  std::vector<std::uint64_t> listeners = loopback_listener_inodes(read_all("/proc/net/tcp"), port);
  for (auto inode : loopback_listener_inodes(read_all("/proc/net/tcp6"), port)) listeners.push_back(inode);
  // A port with no listener counts as not owned, so a free port is never reported as belonging to
  // pid.
  if (listeners.empty()) return false;
  std::set<std::uint64_t> owned;
  for (int p : process_tree(pid)) owned.merge(socket_inodes_of(p));
  // Every matching listener must belong to the tree; a second listener on the same port held by
  // some other process makes the answer false.
  for (auto inode : listeners)
    if (!owned.count(inode)) return false;
  return true;
}

}  // namespace kivo::platform
