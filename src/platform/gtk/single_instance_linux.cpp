// The single-instance guard on a per-user Unix socket. A lock file beside the socket makes the
// "is another instance listening?" decision atomic between two starts at the same moment.
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gtk/app_linux.h"
#include "platform/log.h"
#include "platform/posix/single_instance_client_linux.h"
#include "platform/posix/single_instance_path_linux.h"

namespace kivo::platform {
namespace {

// A connection that sends nothing more is closed after this long.
constexpr guint CONNECTION_LIMIT_MS = 5000;

// Runs `task` on the main thread: at once there, else ahead of the loop's ordinary work (a burst of
// hand-overs keeps the window busy; their answers do not wait behind it).
void on_main_first(std::function<void()> task) {
  if (on_main_thread()) return task();
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class UnixSocketServer final : public SingleInstanceServer {
 public:
  UnixSocketServer(std::filesystem::path path, int fd, HandoverCallback cb)
      : path_(std::move(path)), fd_(fd), cb_(std::move(cb)), alive_(std::make_shared<bool>(true)) {
    source_ = g_unix_fd_add(fd_, G_IO_IN, on_incoming, this);
  }
  ~UnixSocketServer() override {
    stop();
    *alive_ = false;
  }

  void stop() {
    if (fd_ < 0) return;
    // Under the lock a start takes to decide whether it is the first: a start that finds no one
    // listening binds the path anew, and that socket must not be removed here.
    const int lock = lock_single_instance(path_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (source_) g_source_remove(source_);
    source_ = 0;
    ::close(fd_);
    fd_ = -1;
    if (lock >= 0) ::close(lock);
    // Connections still open end now: their second starts learn that this Kivo is closing.
    for (Conn* c : conns_) {
      (void)send_all(c->fd, HANDOVER_CLOSING);
      c->close();
    }
    conns_.clear();
  }

 private:
  struct Conn {
    UnixSocketServer* server;
    int fd;
    std::string data;
    guint io = 0, timer = 0;
    std::uint64_t serial = 0;
    void close() {
      if (io) g_source_remove(io);
      if (timer) g_source_remove(timer);
      ::close(fd);
      delete this;
    }
  };

  static gboolean on_incoming(gint fd, GIOCondition, gpointer self) {
    auto* server = static_cast<UnixSocketServer*>(self);
    const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return G_SOURCE_CONTINUE;
    auto* conn = new Conn{server, c, {}};
    conn->serial = ++server->serial_;
    conn->io = g_unix_fd_add(c, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_data, conn);
    conn->timer = g_timeout_add(CONNECTION_LIMIT_MS, on_timeout, conn);
    server->conns_.push_back(conn);
    return G_SOURCE_CONTINUE;
  }

  void finish(Conn* conn, std::string_view answer) {
    if (!answer.empty()) (void)send_all(conn->fd, answer);
    conns_.erase(std::remove(conns_.begin(), conns_.end(), conn), conns_.end());
    conn->io = 0;  // the caller's source ends with G_SOURCE_REMOVE or is the timer
    conn->close();
  }

  static gboolean on_timeout(gpointer data) {
    auto* conn = static_cast<Conn*>(data);
    log::warn("closed a second start's connection that sent no complete hand-over in time");
    g_source_remove(conn->io);
    conn->io = 0;
    conn->timer = 0;
    conn->server->finish(conn, "");
    return G_SOURCE_REMOVE;
  }

  static gboolean on_data(gint fd, GIOCondition, gpointer data) {
    auto* conn = static_cast<Conn*>(data);
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        conn->data.append(buf, static_cast<size_t>(n));
        if (conn->data.size() > MAX_HANDOVER) {
          log::warn("refused a hand-over of more than 1 MiB from a second start");
          conn->server->finish(conn, HANDOVER_TOO_LARGE);
          return G_SOURCE_REMOVE;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      break;
    }
    // The end of the message. The connection waits for its answer with no limit of its own: the
    // callback answers once what was handed over is safe, or the instance's end closes it.
    g_source_remove(conn->timer);
    conn->timer = 0;
    auto h = decode_handover(conn->data);
    if (!h) {
      log::warn("ignored a malformed hand-over from a second start");
      conn->server->finish(conn, HANDOVER_REFUSED);
      return G_SOURCE_REMOVE;
    }
    conn->io = 0;  // this source ends now; the connection lives on until it is answered
    UnixSocketServer* server = conn->server;
    std::weak_ptr<bool> alive = server->alive_;
    server->cb_(std::move(h->args), std::move(h->cwd), [alive, server, serial = conn->serial](HandoverRefusal refusal) {
      on_main_first([alive, server, serial, refusal] {
        // Answered once, and only while the connection is open: the instance's end may have closed it.
        const auto still = alive.lock();
        if (!still || !*still) return;
        const auto open =
            std::find_if(server->conns_.begin(), server->conns_.end(), [&](Conn* c) { return c->serial == serial; });
        if (open == server->conns_.end()) return;
        std::string_view answer = HANDOVER_TAKEN;
        switch (refusal) {
          case HandoverRefusal::None: break;
          case HandoverRefusal::Closing: answer = HANDOVER_CLOSING; break;
          case HandoverRefusal::NoEngine: answer = HANDOVER_NO_ENGINE; break;
        }
        server->finish(*open, answer);
      });
    });
    return G_SOURCE_REMOVE;
  }

  std::filesystem::path path_;
  int fd_;
  guint source_ = 0;
  HandoverCallback cb_;
  std::vector<Conn*> conns_;
  std::uint64_t serial_ = 0;
  // Replies that outlive the server find it gone.
  std::shared_ptr<bool> alive_;
};

}  // namespace

Result<std::unique_ptr<SingleInstanceServer>> start_single_instance(const std::string& identifier,
                                                                    HandoverCallback on_handover,
                                                                    const SkippedArguments& skipped) {
  const auto chosen = usable_single_instance_socket(identifier);
  if (!chosen) return err(chosen.error());
  const auto path = *chosen;
  sockaddr_un addr;
  if (!fill_address(path, addr)) return err("the single-instance socket path is too long: " + path.string());
  const int lock = lock_single_instance(path);

  if (const int c = connect_to(addr); c >= 0) {
    if (lock >= 0) ::close(lock);
    hand_over_and_exit(c, command_line(), skipped);
  }

  // Nobody listens: a socket file left behind is stale.
  ::unlink(path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    if (lock >= 0) ::close(lock);
    return err("cannot listen on " + path.string() + ": " + why);
  }
  chmod(path.c_str(), 0600);
  if (lock >= 0) ::close(lock);
  return std::unique_ptr<SingleInstanceServer>(std::make_unique<UnixSocketServer>(path, fd, std::move(on_handover)));
}

void stop_single_instance(SingleInstanceServer& server) { static_cast<UnixSocketServer&>(server).stop(); }

}  // namespace kivo::platform
