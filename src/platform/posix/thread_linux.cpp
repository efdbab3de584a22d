/*
 * Wraps pthreads in a move-only Thread. spawn_thread moves the body to the heap, starts it through
 * thread_entry and marks the handle live. The destructor and move assignment detach a live thread
 * that was not joined, and join and detach both clear `live`, so neither acts twice.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kivo::platform {

struct Thread::Handle {
  pthread_t id{};
  bool live = false;
};

namespace {
void* thread_entry(void* arg) {
  // Takes ownership of the heap body that spawn_thread allocated, so it is deleted once the body
  // returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}
}  // namespace

Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    detach();
    h_ = std::move(other.h_);
  }
  return *this;
}
Thread::~Thread() { detach(); }

bool Thread::joinable() const { return h_ && h_->live; }

void Thread::join() {
  if (!joinable()) return;
  pthread_join(h_->id, nullptr);
  h_->live = false;
}

void Thread::detach() {
  if (!joinable()) return;
  pthread_detach(h_->id);
  h_->live = false;
}

Result<Thread> spawn_thread(std::size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return err("cannot initialise thread attributes");
  if (stack_size && pthread_attr_setstacksize(&attr, stack_size) != 0) {
    pthread_attr_destroy(&attr);
    return err("invalid thread stack size " + std::to_string(stack_size));
  }
  auto* arg = new std::function<void()>(std::move(body));
  Thread t;
  t.h_ = std::make_unique<Thread::Handle>();
  const int rc = pthread_create(&t.h_->id, &attr, thread_entry, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The thread never started, so the body is freed here instead of by thread_entry.
    delete arg;
    return err(std::strerror(rc));
  }
  t.h_->live = true;
  return t;
}

}  // namespace kivo::platform
