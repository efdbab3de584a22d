#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace kivo::platform {

namespace {

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// What the child reports through the error pipe when it cannot exec.
struct ChildFailure {
  enum Stage : int { Exec, Namespace } stage = Exec;
  int error = 0;
};

// Everything the child of a namespace start needs, prepared before the clone.
struct Namespace {
  bool user = false;    // a user namespace of its own too, with this user mapped to itself
  std::string uid_map;  // "<uid> <uid> 1\n"
  std::string gid_map;
  int parent_pidfd = -1;  // the parent process, to see whether it ended before the death signal was set
};

bool write_proc_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

[[noreturn]] void fail_child(int error_fd, ChildFailure::Stage stage) {
  const ChildFailure failure{stage, errno};
  ssize_t unused = write(error_fd, &failure, sizeof failure);
  (void)unused;
  _exit(127);
}

// Runs in the child between fork (or clone) and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* program, char* const argv[], const SpawnOptions& options, pid_t parent,
                             const Namespace* ns, int error_fd) {
  if (options.kill_with_parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(127);
    if (ns == nullptr) {
      if (getppid() != parent) _exit(127);
    } else if (ns->parent_pidfd >= 0) {
      // Outside its namespace the parent has no PID here; its pidfd turns readable once it ended.
      pollfd ended{ns->parent_pidfd, POLLIN, 0};
      if (poll(&ended, 1, 0) != 0) _exit(127);
    }
  }
  if (ns != nullptr && ns->user) {
    if (!write_proc_file("/proc/self/setgroups", "deny") || !write_proc_file("/proc/self/uid_map", ns->uid_map) ||
        !write_proc_file("/proc/self/gid_map", ns->gid_map))
      fail_child(error_fd, ChildFailure::Namespace);
  }
  if (options.detached) {
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      if (null_fd > 2) close(null_fd);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Keep the standard streams; every other inherited descriptor closes at exec.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  execv(program, argv);
  fail_child(error_fd, ChildFailure::Exec);
}

// A fork that makes the child the first process of a new PID namespace; -1 with errno when the
// system does not allow it.
pid_t clone_into_namespace(unsigned long flags) {
  return static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, 0));
}

struct Started {
  pid_t pid = -1;
  ChildFailure failure;  // valid when pid < 0 and failed_in_child
  bool failed_in_child = false;
  int spawn_error = 0;  // fork or clone itself failed
};

// One start; `ns_flags` 0 for a plain fork.
Started start_child(const std::string& prog, char* const argv[], const SpawnOptions& options, unsigned long ns_flags,
                    const Namespace* ns) {
  Started s;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    s.spawn_error = errno;
    return s;
  }
  const pid_t parent = getpid();
  const pid_t pid = ns_flags != 0 ? clone_into_namespace(ns_flags) : fork();
  if (pid < 0) {
    s.spawn_error = errno;
    close(fds[0]);
    close(fds[1]);
    return s;
  }
  if (pid == 0) exec_child(prog.c_str(), argv, options, parent, ns_flags != 0 ? ns : nullptr, fds[1]);

  close(fds[1]);
  // The pipe closes unread at a successful exec; otherwise it carries the failure.
  ChildFailure failure;
  ssize_t n;
  do {
    n = read(fds[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    waitpid(pid, &status, 0);
    s.failed_in_child = true;
    s.failure = failure;
    return s;
  }
  s.pid = pid;
  return s;
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)),
      owns_tree_(std::exchange(other.owns_tree_, false)),
      tree_error_(std::move(other.tree_error_)) {}

Process& Process::operator=(Process&& other) noexcept {
  pid_ = std::exchange(other.pid_, -1);
  exit_code_ = std::exchange(other.exit_code_, std::nullopt);
  owns_tree_ = std::exchange(other.owns_tree_, false);
  tree_error_ = std::move(other.tree_error_);
  return *this;
}

std::optional<int> Process::try_wait() {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) exit_code_ = exit_code_of(status);
  return exit_code_;
}

int Process::wait() {
  if (exit_code_ || pid_ <= 0) return exit_code_.value_or(-1);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  exit_code_ = r == pid_ ? exit_code_of(status) : -1;
  return *exit_code_;
}

Result<void> Process::terminate() {
  if (pid_ <= 0) return err("no process");
  if (try_wait()) return ok();
  if (kill(pid_, SIGKILL) != 0) return err(std::strerror(errno));
  return ok();
}

Result<void> Process::ask_to_end() {
  if (pid_ <= 0) return err("no process");
  if (try_wait()) return ok();
  if (kill(pid_, SIGTERM) != 0) return err(std::strerror(errno));
  return ok();
}

Result<Process> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                              const SpawnOptions& options) {
  // Everything the child needs is prepared before the fork.
  const std::string prog = program.string();
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(prog);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string tree_error;
  if (options.own_process_tree) {
    Namespace ns;
    ns.uid_map = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
    ns.gid_map = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
    ns.parent_pidfd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    // A PID namespace alone needs privileges; an unprivileged user gets one inside a user namespace.
    Started s = start_child(prog, argv.data(), options, CLONE_NEWPID, &ns);
    if (s.pid < 0 && !s.failed_in_child && (s.spawn_error == EPERM || s.spawn_error == EINVAL)) {
      ns.user = true;
      s = start_child(prog, argv.data(), options, CLONE_NEWPID | CLONE_NEWUSER, &ns);
    }
    if (ns.parent_pidfd >= 0) close(ns.parent_pidfd);
    if (s.pid > 0) {
      Process p(s.pid);
      p.owns_tree_ = true;
      return p;
    }
    if (s.failed_in_child && s.failure.stage == ChildFailure::Exec) return err(std::strerror(s.failure.error));
    tree_error = std::strerror(s.failed_in_child ? s.failure.error : s.spawn_error);
  }
  Started s = start_child(prog, argv.data(), options, 0, nullptr);
  if (s.pid < 0) return err(std::strerror(s.failed_in_child ? s.failure.error : s.spawn_error));
  Process p(s.pid);
  p.tree_error_ = std::move(tree_error);
  return p;
}

int current_process_id() { return static_cast<int>(getpid()); }

std::vector<ChildProcess> child_processes() {
  std::vector<ChildProcess> out;
  const pid_t self = getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, the last ")" ends it.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0;
    if (!(rest >> state >> ppid) || ppid != self || state == 'Z' || state == 'X') continue;
    out.push_back({std::stoi(id), stat.substr(open + 1, close - open - 1)});
  }
  return out;
}

void end_children(const std::vector<int>& pids, std::chrono::milliseconds grace,
                  const std::function<void()>& meanwhile) {
  // Through process descriptors: a child reaped elsewhere meanwhile (by a library's child watch) can
  // never make another process that took its number the one signalled.
  struct Child {
    int pid;
    int fd;
    bool ended;
  };
  std::vector<Child> children;
  for (const int pid : pids) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) children.push_back({pid, fd, false});
  }
  // Waits until every child has ended or the time is up.
  const auto wait_all = [&children, &meanwhile](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::vector<pollfd> fds;
      for (const auto& c : children)
        if (!c.ended) fds.push_back({c.fd, POLLIN, 0});
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (fds.empty() || left.count() <= 0) return;
      if (meanwhile) meanwhile();
      const auto slice = meanwhile ? std::min<long long>(left.count(), 10) : left.count();
      if (poll(fds.data(), fds.size(), static_cast<int>(slice)) < 0 && errno != EINTR) return;
      for (const auto& f : fds)
        if (f.revents != 0)
          for (auto& c : children)
            if (c.fd == f.fd) c.ended = true;
    }
  };
  wait_all(grace);
  for (const auto& c : children)
    if (!c.ended) (void)syscall(SYS_pidfd_send_signal, c.fd, SIGKILL, nullptr, 0);
  wait_all(std::chrono::seconds(1));
  for (const auto& c : children) {
    int status = 0;
    (void)waitpid(c.pid, &status, WNOHANG);
    close(c.fd);
  }
}

}  // namespace kivo::platform
