#pragma once
// The Linux services that write the user's desktop files (internal to the Linux platform code).
#include <memory>

#include "platform/associations.h"
#include "platform/context.h"
#include "platform/deep_link.h"

namespace kivo::platform {

std::unique_ptr<DeepLink> make_deep_link(const AppContext& context);
std::unique_ptr<Associations> make_associations(const AppContext& context);

}  // namespace kivo::platform
