/*
 * Holds one process-wide updater factory behind a mutex; updater_build returns null until one is
 * installed.
 */
#include "platform/updater.h"

#include <mutex>

namespace kivo::platform {
namespace {
std::mutex g_mu;
UpdaterFactory g_factory;
}  // namespace

void set_updater_factory(UpdaterFactory factory) {
  std::lock_guard lock(g_mu);
  g_factory = std::move(factory);
}

std::unique_ptr<Updater> updater_build(const UpdaterConfig& config) {
  std::lock_guard lock(g_mu);
  // The factory runs while the lock is held.
  return g_factory ? g_factory(config) : nullptr;
}

}  // namespace kivo::platform
