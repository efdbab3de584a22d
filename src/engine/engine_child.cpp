#include "engine/engine_child.h"

#include <thread>

#include "engine/engine_port.h"
#include "platform/log.h"

namespace kivo::engine {

void stop_engine(platform::App& app) {
  // This run ends: nothing handed over from now on would be added, and the engine ends on purpose.
  app.refuse_handovers(platform::HandoverRefusal::Closing);
  if (const auto before = app.try_state<BeforeEngineStop>(); before && before->run) before->run(app);
  const auto state = app.try_state<EngineChild>();
  if (!state) return;
  std::lock_guard lock(state->mu);
  if (!state->child) return;
  platform::Process child = std::move(*state->child);
  state->child.reset();

  std::string session;
  if (const auto signed_in = app.try_state<EngineSession>()) {
    std::lock_guard session_lock(signed_in->mu);
    session = signed_in->cookie;
  }
  // An engine that has ended already is not asked: whatever listens at its port now is not the engine.
  if (child.try_wait()) return;
  const auto answers = state->answers ? state->answers : engine_answers;
  const bool unanswered = state->unanswered || !answers(ENGINE_ANSWER_LIMIT);
  if (unanswered) {
    log::warn("the engine does not answer: it is ended without its shutdown request");
    (void)child.ask_to_end();
  } else {
    request_engine_shutdown(session);
  }
  const auto deadline = std::chrono::steady_clock::now() + (unanswered ? UNANSWERING_ENGINE_GRACE : ENGINE_EXIT_GRACE);
  while (!child.try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)child.terminate();
      (void)child.wait();
      break;
    }
    std::this_thread::sleep_for(ENGINE_EXIT_POLL);
  }
}

}  // namespace kivo::engine
