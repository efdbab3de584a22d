#include "platform/shell_module.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_env.h"

// This test program carries a version as the shell module does.
[[gnu::used, gnu::section(".kivo_version")]] static const char TEST_PROGRAM_VERSION[] = "kivo shell version 9.8.7";

namespace kivo::platform {
namespace {

std::optional<std::string> version_of(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open";
  auto found = shell_module_version(fd);
  ::close(fd);
  return found;
}

TEST(ShellModuleVersion, IsReadFromTheFileWithoutLoadingIt) {
  EXPECT_EQ(version_of("/proc/self/exe"), "9.8.7");

  kivo::test::TempDir tmp;
  // The start of this program: its section headers come at its end.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string bytes(1 << 16, '\0');
  self.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const struct {
    const char* what;
    std::string content;
  } none[] = {
      {"not an ELF file", "#!/bin/sh\necho hello\n"},
      {"an empty file", ""},
      {"only the ELF header", bytes.substr(0, 64)},
      {"cut before the section headers", bytes},
  };
  for (const auto& c : none) {
    kivo::test::write_text(tmp / "module", c.content);
    EXPECT_EQ(version_of(tmp / "module"), std::nullopt) << c.what;
  }
  // An ELF file without the section.
  EXPECT_EQ(version_of("/bin/sh"), std::nullopt);
}

}  // namespace
}  // namespace kivo::platform
