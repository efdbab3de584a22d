// A second start's side of the single-instance guard: find the running instance's socket under the
// start lock and hand this start over to it. Needs the system alone, so a second start loads no toolkit.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/posix/single_instance_client_linux.h"
#include "platform/posix/single_instance_path_linux.h"

namespace kivo::platform {
namespace {

// How long a second start waits for the running instance to take its hand-over.
constexpr int ANSWER_LIMIT_MS = 15000;

// The running instance's answer, read until it closes the connection or the limit passes.
std::string read_answer(int fd) {
  std::string answer;
  // The 15 s limit covers the whole answer, not each read: `left` is recomputed every round, so
  // poll never waits past the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_LIMIT_MS);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return answer;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    // A signal retries with the time left; a timeout or error returns whatever has arrived so far.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return answer;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file ends the answer normally. Once more than 256 bytes have arrived, reading stops,
    // so an answer holds at most 256 + 64 = 320 bytes.
    if (n <= 0 || answer.size() > 256) return answer;
    answer.append(buf, static_cast<size_t>(n));
  }
}

std::string current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  // A working folder that cannot be read is sent as an empty string rather than failing the
  // hand-over.
  return ec ? std::string() : p.string();
}

void say(const std::string& text) { (void)!::write(2, text.data(), text.size()); }

}  // namespace

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // sun_path must hold the path and a terminating NUL, so a path as long as sun_path or longer is
  // refused; the memset supplies the NUL.
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size());
  return true;
}

int connect_to(const sockaddr_un& addr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer give an error (EPIPE) instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int lock_single_instance(const std::filesystem::path& socket) {
  const int lock = ::open((socket.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // flock blocks until another holder releases the lock; it lasts until the returned descriptor is
  // closed.
  if (lock >= 0) flock(lock, LOCK_EX);
  return lock;
}

void hand_over_and_exit(int fd, const std::vector<std::string>& args, const SkippedArguments& skipped) {
  const std::string message = encode_handover({args, current_dir()});
  std::string answer;
  // An oversize message is never sent; the refusal is set locally to HANDOVER_TOO_LARGE, so the
  // same text as an instance's refusal is shown.
  if (message.size() > MAX_HANDOVER) {
    answer = HANDOVER_TOO_LARGE;
  } else if (send_all(fd, message)) {
    ::shutdown(fd, SHUT_WR);
    answer = read_answer(fd);
  }
  ::close(fd);
  // _exit flushes no stdio buffers, so standard output is flushed here first.
  std::fflush(stdout);
  if (answer == HANDOVER_TAKEN) {
    // The list is printed only when every argument after the program path was skipped: 3 arguments
    // with 2 skipped prints them, with 1 skipped it does not.
    if (skipped && args.size() > 1) {
      const auto left_out = skipped(args);
      if (left_out.size() == args.size() - 1) {
        std::string names;
        for (const auto& a : left_out) names += "\n  " + a;
        say("Kivo is running, but none of these arguments is a magnet:, http:// or https:// link or a readable "
            ".torrent file, so nothing was added:" +
            names + "\n");
      }
    }
    _exit(0);
  }
  // Any answer not matched below, including an empty one after a timeout, keeps this text.
  std::string why = "it did not answer (it may be closing). Try again";
  if (answer == HANDOVER_TOO_LARGE) why = "the arguments are larger than 1 MiB. Try again";
  else if (answer == HANDOVER_CLOSING) why = "it is closing. Try again";
  else if (answer == HANDOVER_NO_ENGINE) why = "its torrent engine is not running. Quit Kivo and start it again";
  else if (answer == HANDOVER_REFUSED) why = "it could not read them. Try again";
  say("Kivo is already running but did not take these arguments: " + why + ".\n");
  _exit(1);
}

void hand_over_if_running(std::string_view identifier, const std::vector<std::string>& args,
                          const SkippedArguments& skipped) {
  // Without a usable socket folder the single-instance service decides, and says why.
  const auto path = usable_single_instance_socket(identifier);
  sockaddr_un addr;
  if (!path || !fill_address(*path, addr)) return;
  // The lock is taken before connecting and dropped right after, so this connect attempt is
  // ordered with other starts that take the same lock.
  const int lock = lock_single_instance(*path);
  const int c = connect_to(addr);
  if (lock >= 0) ::close(lock);
  // With no listener, connect_to gives -1 and this returns, leaving the decision to the
  // single-instance service.
  if (c >= 0) hand_over_and_exit(c, args, skipped);
}

}  // namespace kivo::platform
