#pragma once
// Folder and file pickers. Each start returns at once; the dialog runs on the main thread and its
// completion is called exactly once, on a worker thread of its own, with the chosen path(s) or with
// nothing after a cancel (or when no dialog could be shown).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivo::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "py"
};

struct DialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
};

using PathCompletion = std::function<void(std::optional<std::filesystem::path>)>;
using PathsCompletion = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void pick_folder_async(DialogRequest request, PathCompletion done) = 0;
  virtual void pick_file_async(DialogRequest request, PathCompletion done) = 0;
  virtual void pick_files_async(DialogRequest request, PathsCompletion done) = 0;
};

}  // namespace kivo::platform
