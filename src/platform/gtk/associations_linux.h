#pragma once
// The Linux associations service (internal to the Linux platform code).
#include <memory>

#include "platform/associations.h"
#include "platform/context.h"

namespace kivo::platform {

std::unique_ptr<Associations> make_associations(const AppContext& context);

}  // namespace kivo::platform
