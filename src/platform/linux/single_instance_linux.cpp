// The single-instance guard on a per-user Unix socket. A lock file beside the socket makes the
// "is another instance listening?" decision atomic between two starts at the same moment.
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/app_linux.h"
#include "platform/linux/paths_linux.h"
#include "platform/linux/single_instance_linux.h"
#include "platform/log.h"

namespace kivo::platform {
namespace {

// Largest hand-over a connection may send, 1 MiB; a connection that goes past it is closed without
// decoding.
constexpr size_t MAX_HANDOVER = 1 << 20;

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // The path and its terminating zero must fit in sun_path; the memset leaves that zero in place.
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size());
  return true;
}

// Connects to a listening instance; -1 when none listens.
int connect_to(const sockaddr_un& addr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE; any other failure drops
    // the rest of the data.
    const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

std::string current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  // An unreadable working folder is sent as an empty string.
  return ec ? std::string() : p.string();
}

Result<void> ensure_private_dir(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err("cannot create " + dir.string());
  struct stat st{};
  // lstat does not follow links, so a symlink, or a folder owned by another user, in place of the
  // folder is refused; looser permissions are then tightened to 0700.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return err(dir.string() + " is not a folder of this user");
  if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
  return ok();
}

class UnixSocketServer final : public SingleInstanceServer {
 public:
  UnixSocketServer(std::filesystem::path path, int fd, std::function<void(std::vector<std::string>, std::string)> cb)
      : path_(std::move(path)), fd_(fd), cb_(std::move(cb)) {
    // The listening socket is watched on the GLib main loop, and each readable event accepts one
    // connection.
    source_ = g_unix_fd_add(fd_, G_IO_IN, on_incoming, this);
  }
  ~UnixSocketServer() override { stop(); }

  void stop() {
    // A second call does nothing, since fd_ is -1 after the first.
    if (fd_ < 0) return;
    if (source_) g_source_remove(source_);
    source_ = 0;
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

 private:
  // Per-connection state passed to GLib as watch data; on_data owns it and deletes it when that
  // connection's watch ends.
  struct Conn {
    UnixSocketServer* server;
    int fd;
    std::string data;
  };

  static gboolean on_incoming(gint fd, GIOCondition, gpointer self) {
    const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Each accepted connection is non-blocking and gets its own watch, so a slow sender does not
    // block the loop.
    if (c >= 0) g_unix_fd_add(c, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_data, new Conn{static_cast<UnixSocketServer*>(self), c, {}});
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_data(gint fd, GIOCondition, gpointer data) {
    auto* conn = static_cast<Conn*>(data);
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        conn->data.append(buf, static_cast<size_t>(n));
        if (conn->data.size() > MAX_HANDOVER) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // No more bytes for now: the watch and the buffered data stay until the sender writes again.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      // End of the message.
      if (auto h = decode_handover(conn->data)) conn->server->cb_(std::move(h->args), std::move(h->cwd));
      else log::warn("ignored a malformed hand-over from a second start");
      break;
    }
    ::close(fd);
    delete conn;
    return G_SOURCE_REMOVE;
  }

  std::filesystem::path path_;
  int fd_;
  guint source_ = 0;
  std::function<void(std::vector<std::string>, std::string)> cb_;
};

}  // namespace

std::filesystem::path single_instance_socket_path(std::string_view identifier) {
  // With a runtime folder the socket sits directly in it; otherwise a per-user subfolder of TMPDIR
  // or /tmp is used, e.g. identifier "app" and uid 1000 give /tmp/app-1000/instance.sock.
  if (auto dir = xdg_runtime_dir()) return *dir / (std::string(identifier) + ".sock");
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  return base / (std::string(identifier) + "-" + std::to_string(getuid())) / "instance.sock";
}

std::unique_ptr<SingleInstanceServer> start_single_instance(
    const std::string& identifier, std::function<void(std::vector<std::string>, std::string)> on_handover,
    Result<void>& result) {
  const auto path = single_instance_socket_path(identifier);
  result = ensure_private_dir(path.parent_path());
  if (!result) return nullptr;
  sockaddr_un addr;
  if (!fill_address(path, addr)) {
    result = err("the single-instance socket path is too long: " + path.string());
    return nullptr;
  }
  const std::string lock_path = path.string() + ".lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The exclusive lock serialises two starts, so only one of them can find no listener and bind;
  // when the lock file cannot be opened, the check runs without a lock.
  if (lock >= 0) flock(lock, LOCK_EX);

  if (const int c = connect_to(addr); c >= 0) {
    if (lock >= 0) ::close(lock);
    // Another instance is listening: this start sends it the command line and working folder,
    // shuts its writing side so the listener sees the end of the message, and exits with status 0.
    send_all(c, encode_handover({command_line(), current_dir()}));
    ::shutdown(c, SHUT_WR);
    ::close(c);
    std::fflush(stdout);
    _exit(0);
  }

  // Nobody listens: a socket file left behind is stale.
  ::unlink(path.c_str());
  // bind fails when the path already exists, which is why the stale file is unlinked first.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    if (lock >= 0) ::close(lock);
    result = err("cannot listen on " + path.string() + ": " + why);
    return nullptr;
  }
  // Only the owner may connect, matching the 0700 folder.
  chmod(path.c_str(), 0600);
  // The lock is released only after listen, so a start that was waiting on it finds this listener.
  if (lock >= 0) ::close(lock);
  result = ok();
  return std::make_unique<UnixSocketServer>(path, fd, std::move(on_handover));
}

// The static_cast requires a server that start_single_instance created.
void stop_single_instance(SingleInstanceServer& server) { static_cast<UnixSocketServer&>(server).stop(); }

}  // namespace kivo::platform
