#include "platform/posix/single_instance_path_linux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SingleInstanceSocket, LivesInTheRuntimeFolderElseInAPerUserFolder) {
  char runtime[] = "/tmp/kivo-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);  // the user's, mode 0700, as the session makes it
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  EXPECT_EQ(kivo::platform::single_instance_socket_path("app.kivo.desktop"),
            std::string(runtime) + "/app.kivo.desktop.sock");
  rmdir(runtime);
  for (const char* value : {"", "relative/dir", "/run/user/1234"}) {
    setenv("XDG_RUNTIME_DIR", value, 1);
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(kivo::platform::single_instance_socket_path("app.kivo.desktop"),
              "/var/tmp/app.kivo.desktop-" + std::to_string(getuid()) + "/instance.sock");
  }
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  EXPECT_EQ(kivo::platform::single_instance_socket_path("app.kivo.desktop"),
            "/tmp/app.kivo.desktop-" + std::to_string(getuid()) + "/instance.sock");
}

}  // namespace
