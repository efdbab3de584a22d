#pragma once
// Threads with a chosen stack size. `spawn_thread` fails (instead of throwing) when the system cannot
// create the thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/result.h"

namespace kivo::platform {

class Thread {
 public:
  Thread() = default;
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  ~Thread();  // detaches a thread that was neither joined nor detached

  void join();
  void detach();
  bool joinable() const;

 private:
  friend Result<Thread> spawn_thread(std::size_t stack_size, std::function<void()> body);
  struct Handle;
  std::unique_ptr<Handle> h_;
};

// stack_size 0: the system's default.
Result<Thread> spawn_thread(std::size_t stack_size, std::function<void()> body);

}  // namespace kivo::platform
