/*
 * Starts child processes with fork and execv and tracks their exit. spawn_process builds argv
 * before forking, and a close-on-exec pipe reports whether execv failed: the parent reads end of
 * file on success and the child's errno on failure. Process keeps the pid and a cached exit code.
 * try_wait and wait reap the child once and store the code, which later calls return, and
 * terminate sends SIGKILL unless the child has already exited.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kivo::platform {

namespace {

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by a signal reports 128 plus the signal number, e.g. SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* program, char* const argv[], const SpawnOptions& options, pid_t parent,
                             int error_fd) {
  if (options.kill_with_parent) {
    // The getppid check catches a parent that died before prctl took effect, because the death
    // signal would then never be sent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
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
  // Clears the signal mask inherited from the forking thread, because execv keeps it.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Keep the standard streams; every other inherited descriptor closes at exec.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  execv(program, argv);
  const int e = errno;
  // Sends errno through the pipe to the parent, which turns it into the spawn error.
  ssize_t unused = write(error_fd, &e, sizeof e);
  (void)unused;
  _exit(127);
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  pid_ = std::exchange(other.pid_, -1);
  exit_code_ = std::exchange(other.exit_code_, std::nullopt);
  return *this;
}

std::optional<int> Process::try_wait() {
  // A moved-from Process has pid -1 and returns its cached code or none without calling waitpid.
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
  // A waitpid failure other than EINTR is stored as -1, so later calls return it without waiting
  // again.
  exit_code_ = r == pid_ ? exit_code_of(status) : -1;
  return *exit_code_;
}

Result<void> Process::terminate() {
  if (pid_ <= 0) return err("no process");
  if (try_wait()) return ok();
  if (kill(pid_, SIGKILL) != 0) return err(std::strerror(errno));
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

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return err(std::strerror(errno));
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(fds[0]);
    close(fds[1]);
    return err(std::strerror(e));
  }
  if (pid == 0) exec_child(prog.c_str(), argv.data(), options, parent, fds[1]);

  close(fds[1]);
  // The pipe closes unread at a successful exec; otherwise it carries the exec error.
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(fds[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(fds[0]);
  // A full errno read from the pipe means execv failed; the child has exited with 127 and is
  // reaped here.
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int status = 0;
    waitpid(pid, &status, 0);
    return err(std::strerror(child_errno));
  }
  return Process(pid);
}

int current_process_id() { return static_cast<int>(getpid()); }

}  // namespace kivo::platform
