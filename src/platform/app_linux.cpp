/*
 * Builder::build on Linux always fails: it returns an error instead of an App.
 */
#include "platform/app.h"

namespace kivo::platform {

Result<std::unique_ptr<App>> Builder::build(AppContext) && { return err("the native shell is not ready yet"); }

}  // namespace kivo::platform
