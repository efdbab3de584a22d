#pragma once
// The navigation command "kivo-createtorrent:": the torrent is made on the async runtime, its .torrent
// kept in the data folder's private "created-torrents" folder, and the page answered through
// __kivoTorrentCreated with {"dataBase64", "name", "savePath", "torrentPath"} or {"error"}.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/result.h"
#include "shell/torrent_creator.h"

namespace kivo::shell {

inline constexpr std::string_view CREATED_TORRENTS_DIR = "created-torrents";

// `payload` is the part after the clock: the percent-encoded JSON request. A payload that does not
// decode gets no answer.
void create_torrent_for_ui(platform::App& app, std::string_view payload);

// Makes the torrent and keeps its file in `folder` (created owner-only); the answer's JSON text.
std::string create_torrent_reply(std::string_view request_json, const std::filesystem::path& folder);

}  // namespace kivo::shell
