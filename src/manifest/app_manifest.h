#pragma once
// The configuration compiled into the shell: identity, version, updater settings, package
// information, the default window icon, the one permission grant of the main window's pages, the
// scripts injected into every page and the embedded web interface. All of it is constant.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "manifest/embedded_assets.h"
#include "manifest/version.h"
#include "platform/capability.h"
#include "platform/context.h"

namespace kivo::manifest {

inline constexpr std::string_view PRODUCT_NAME = "Kivo";
inline constexpr std::string_view IDENTIFIER = "app.kivo.desktop";

// Build settings of the release process (CMake cache variables).
inline constexpr std::string_view UPDATE_PRIMARY_HOST = KIVO_UPDATE_PRIMARY_HOST;
inline constexpr std::string_view UPDATE_FALLBACK_HOST = KIVO_UPDATE_FALLBACK_HOST;
inline constexpr std::string_view UPDATER_PUBKEY = KIVO_UPDATER_PUBKEY;

// {"endpoints": [primary, fallback], "pubkey": ..., "windows": {"installMode": "passive"}}
nlohmann::json updater_config();
std::vector<std::string> update_endpoints();
// "https://<fallback host>/uploads/kivo": where the portable archives are, beside the fallback manifest.
std::string portable_download_base_url();

platform::PackageInfo package_info();

inline constexpr int ICON_SIZE = 32;
// 32 x 32 RGBA, rows top to bottom, not premultiplied (4,096 bytes).
const platform::Icon& default_window_icon();
#define DEFAULT_WINDOW_ICON (::kivo::manifest::default_window_icon())

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
// The grant covers the pages of the engine Kivo starts, and nothing else.
const platform::Capability& main_window_capability();
#define MAIN_WINDOW_CAPABILITY (::kivo::manifest::main_window_capability())

// The ten scripts injected into every page, in order.
const std::vector<std::string>& global_api_scripts();
#define GLOBAL_API_SCRIPTS (::kivo::manifest::global_api_scripts())

// The embedded asset set: the web build keyed by path, and the one script digest.
platform::AssetSet embedded_asset_set();
#define EMBEDDED_ASSETS (::kivo::manifest::embedded_asset_set())

// The whole context; called once per process on the context thread.
platform::AppContext build_app_context(platform::AssetSet assets);
// Body of the context thread: builds the context into `slot`.
void context_thread_main(platform::AssetSet assets, platform::AppContext& slot);

}  // namespace kivo::manifest
