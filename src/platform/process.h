#pragma once
// Child processes: start, watch, end.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

struct SpawnOptions {
  // No console window for the child (meaningful on Windows only).
  bool no_window = false;
  // The child ends whenever this process ends, however it ends (exit, restart, crash, kill).
  // On Linux the child is bound to the thread that spawns it, so spawn from the main thread;
  // a restart must start a new process, since replacing this one in place keeps the child alive.
  bool kill_with_parent = false;
  // The child outlives this process on its own: a new session, standard streams on the null device.
  bool detached = false;
  // Every process the child starts ends when the child ends (with kill_with_parent: when this process
  // ends). On Linux the child is the first process of a PID namespace of its own, with the same files
  // and network; where the system allows no namespace it starts plainly (see Process::owns_tree).
  bool own_process_tree = false;
};

// A started child. Move-only; dropping it neither waits for nor ends the child.
class Process {
 public:
  Process() = default;
  explicit Process(int pid) : pid_(pid) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() = default;

  int id() const { return pid_; }
  // The exit code when the child has ended (128 + signal number after a signal), else none. Never blocks.
  std::optional<int> try_wait();
  // Blocks until the child has ended; its exit code as for try_wait.
  int wait();
  // Ends the child at once, without letting it clean up.
  Result<void> terminate();
  // Asks the child to end (SIGTERM), which it may handle by cleaning up first, or ignore.
  Result<void> ask_to_end();

  // Whether the processes the child starts end with it (own_process_tree), and if they do not
  // although it was asked for, why.
  bool owns_tree() const { return owns_tree_; }
  const std::string& tree_error() const { return tree_error_; }

 private:
  friend Result<Process> spawn_process(const std::filesystem::path&, const std::vector<std::string>&,
                                       const SpawnOptions&);
  int pid_ = -1;
  std::optional<int> exit_code_;
  bool owns_tree_ = false;
  std::string tree_error_;
};

// Starts program with args (not including the program itself). The child keeps this process's
// current folder, environment and standard streams; no other descriptor is passed on.
// Fails when the program cannot be executed.
Result<Process> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                              const SpawnOptions& options = {});

// This process's id.
int current_process_id();

// The direct children of this process, with the name each runs under ("comm": at most 15 bytes of
// its program's file name); a child that has ended but was not reaped yet is left out.
struct ChildProcess {
  int pid = -1;
  std::string name;
};
std::vector<ChildProcess> child_processes();
// Ends these children of this process: each is given `grace` to end by itself, then killed; every one
// is reaped. Returns once all have ended (a child that does not die of the kill is given up on after
// a second). `meanwhile`, when given, is called every few milliseconds while they are waited for.
void end_children(const std::vector<int>& pids, std::chrono::milliseconds grace,
                  const std::function<void()>& meanwhile = {});

}  // namespace kivo::platform
