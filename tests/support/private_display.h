#pragma once
// For tests that need a real display: a private Xvfb (it picks a free display through -displayfd)
// and temporary HOME and XDG folders, exported into this process's environment while the object lives.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kivo::testing {

class PrivateDesktop {
 public:
  PrivateDesktop();
  ~PrivateDesktop();
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::string display_;
  pid_t xvfb_ = -1;
};

}  // namespace kivo::testing
