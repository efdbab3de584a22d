#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "lib.h"

namespace {

TEST(SpawnThread, RunsTheBodyOnAThreadWithTheRequestedStack) {
  std::atomic<size_t> stack{0};
  auto t = kivo::platform::spawn_thread(kivo::CONTEXT_THREAD_STACK, [&] {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    stack = size;
  });
  ASSERT_TRUE(t);
  t->join();
  EXPECT_GE(stack.load(), kivo::CONTEXT_THREAD_STACK);
  EXPECT_FALSE(t->joinable());
}

TEST(SpawnThread, AnImpossibleStackIsAnErrorNotACrash) {
  auto t = kivo::platform::spawn_thread(1, [] {});
  EXPECT_FALSE(t);
}

}  // namespace
