#pragma once
// The page's folder, file and search-plugin pickers. Each start returns at once; the answer reaches
// the page exactly once, also after a cancel, through its reply callback in window "main".
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/app.h"

namespace kivo::shell {

// Titles of the three dialogs (UTF-8).
inline constexpr const char* FOLDER_PICKER_TITLE = "폴더 선택";
inline constexpr const char* FILE_PICKER_TITLE = "파일 선택";
inline constexpr const char* PLUGIN_PICKER_TITLE = "검색 플러그인(.py) 선택 — 여러 개 선택 가능";
inline constexpr const char* PLUGIN_FILTER_NAME = "qBittorrent search plugin";

void pick_folder_for_ui(platform::App& app);
void pick_file_for_ui(platform::App& app);
void pick_plugins_for_ui(platform::App& app);

// The completions; they run on the dialog's worker thread.
void report_picked_folder(platform::App& app, std::optional<std::filesystem::path> folder);
void report_picked_file(platform::App& app, std::optional<std::filesystem::path> file);
void report_picked_plugins(platform::App& app, std::optional<std::vector<std::filesystem::path>> files);

}  // namespace kivo::shell
