#pragma once
// The Linux deep-link service (internal to the Linux platform code).
#include <memory>

#include "platform/context.h"
#include "platform/deep_link.h"

namespace kivo::platform {

std::unique_ptr<DeepLink> make_deep_link(const AppContext& context);

}  // namespace kivo::platform
