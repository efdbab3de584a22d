#pragma once
// The updater service's implementation, handed to the application builder.
#include <memory>

#include "platform/updater.h"

namespace kivo::update {

// An updater from the configuration; an error when the configuration is unusable.
Result<std::shared_ptr<platform::Updater>> make_updater(const platform::UpdaterConfig& config,
                                                        const platform::Version& running);

}  // namespace kivo::update
