#include "shell/create_torrent_navigation_command.h"

#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "bridge/bridge_protocol.h"
#include "bridge/reply_script.h"
#include "engine/data_location.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/window.h"
#include "shell/main_page.h"
#include "shell/payload.h"

namespace kivo::shell {

namespace fs = std::filesystem;

namespace {

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string failure(const std::string& why) {
  log::warn("torrent not created: " + why);
  return json_text({{"error", why}});
}

// The kept copy is the user's .torrent file: the page tells where it is, also when the torrent is
// not added, so a copy that cannot be written fails the creation.
Result<fs::path> keep_copy(const fs::path& folder, const MadeTorrent& made) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return err("cannot keep the created torrent: " + ec.message());
  // An earlier torrent of the same name keeps its file: "name (2).torrent" and so on.
  fs::path file = folder / (made.name + ".torrent");
  const auto taken = [](const fs::path& p) {
    std::error_code e;
    return fs::exists(fs::symlink_status(p, e)) && !e;
  };
  for (int n = 2;; ++n) {
    if (!taken(file)) {
      // Created exclusively: a file that appeared meanwhile is not replaced either.
      auto written = platform::create_new_file(file, made.bytes);
      if (written) return file;
      if (!taken(file)) return err("cannot keep the created torrent: " + written.error());
    }
    file = folder / (made.name + " (" + std::to_string(n) + ").torrent");
  }
}

}  // namespace

std::string create_torrent_reply(std::string_view request_json, const fs::path& folder) {
  const auto source = parse_torrent_source(request_json);
  if (!source) return failure(source.error());
  const auto made = make_torrent(*source);
  if (!made) return failure(made.error());
  const auto kept = keep_copy(folder, *made);
  if (!kept) return failure(kept.error());
  return json_text({
      {"dataBase64", platform::base64_encode(made->bytes)},
      {"name", platform::lossy_utf8(made->name)},
      {"savePath", platform::lossy_utf8(made->save_path.string())},
      {"torrentPath", platform::lossy_utf8(kept->string())},
  });
}

void create_torrent_for_ui(platform::App& app, std::string_view payload) {
  auto request = percent_decode(after_first_colon(payload));
  if (!request) return;
  app.spawn_async_task([&app, request = std::move(*request)] {
    const auto data_dir = engine::effective_data_dir();
    const std::string reply = data_dir ? create_torrent_reply(request, *data_dir / CREATED_TORRENTS_DIR)
                                       : failure("no data folder of the user's alone is in use");
    (void)bridge::reply_to_main(app, bridge::reply_script(bridge::TORRENT_CREATED_CALLBACK, reply));
  });
}

}  // namespace kivo::shell
