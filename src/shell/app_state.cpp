/*
 * Keeps one process-wide App pointer in an atomic; it is null until set_app_handle stores one.
 */
#include "shell/app_state.h"

#include <atomic>

namespace kivo::shell {
namespace {
std::atomic<platform::App*> g_app{nullptr};
}  // namespace

void set_app_handle(platform::App* app) { g_app.store(app); }
platform::App* app_handle() { return g_app.load(); }

}  // namespace kivo::shell
