/*
 * Assembles the constant application context from its parts. build_app_context gathers the
 * identity and version strings, the updater settings under the "updater" service, the package
 * information, the rendered window icon, the single main-window capability, the injected scripts
 * and the asset set, which it takes by value and moves in. context_thread_main only writes that
 * result into the caller's slot, so the whole context is built on whichever thread calls it. The
 * capability is built once, on first use, and every later call returns that same object.
 */
#include "manifest/app_manifest.h"

#include "manifest/engine_address.h"
#include "platform/global_scripts.h"

namespace kivo::manifest {

// The primary endpoint comes first; the fallback's manifest sits under /uploads/kivo, the same
// folder portable_download_base_url returns, so the portable archives and that manifest share one
// base.
std::vector<std::string> update_endpoints() {
  return {"https://" + std::string(UPDATE_PRIMARY_HOST) + "/updates/latest.json",
          "https://" + std::string(UPDATE_FALLBACK_HOST) + "/uploads/kivo/latest.json"};
}

std::string portable_download_base_url() { return "https://" + std::string(UPDATE_FALLBACK_HOST) + "/uploads/kivo"; }

nlohmann::json updater_config() {
  return {{"endpoints", update_endpoints()},
          {"pubkey", std::string(UPDATER_PUBKEY)},
          {"windows", {{"installMode", "passive"}}}};
}

platform::PackageInfo package_info() {
  return {"Kivo", PACKAGE_VERSION, "Kivo", "Kivo \u2014 modern torrent app", "kivo"};
}

const platform::Capability& main_window_capability() {
  static const platform::Capability cap = [] {
    platform::Capability c;
    c.identifier = "main-window";
    c.windows = {std::string(MAIN_WINDOW_LABEL)};
    c.local = false;
    c.remote_urls = {ENGINE_BASE_URL + "/*", ENGINE_BASE_URL};
    // Only the commands listed here are granted to the main window's pages, each named as plugin,
    // "|", then command.
    c.commands = {
        "plugin:app|bundle_type",
        "plugin:app|identifier",
        "plugin:app|name",
        "plugin:app|register_listener",
        "plugin:app|remove_listener",
        "plugin:app|supports_multiple_windows",
        "plugin:app|framework_version",
        "plugin:app|version",
        "plugin:autostart|disable",
        "plugin:autostart|enable",
        "plugin:autostart|is_enabled",
        "plugin:event|emit",
        "plugin:event|emit_to",
        "plugin:event|listen",
        "plugin:event|unlisten",
        "plugin:notification|batch",
        "plugin:notification|cancel",
        "plugin:notification|check_permissions",
        "plugin:notification|create_channel",
        "plugin:notification|delete_channel",
        "plugin:notification|get_active",
        "plugin:notification|get_pending",
        "plugin:notification|is_permission_granted",
        "plugin:notification|list_channels",
        "plugin:notification|notify",
        "plugin:notification|permission_state",
        "plugin:notification|register_action_types",
        "plugin:notification|register_listener",
        "plugin:notification|remove_active",
        "plugin:notification|request_permission",
        "plugin:notification|show",
        "plugin:opener|open_url",
        "plugin:window|close",
        "plugin:window|is_maximized",
        "plugin:window|minimize",
        "plugin:window|start_dragging",
        "plugin:window|toggle_maximize",
    };
    return c;
  }();
  return cap;
}

const std::vector<std::string>& global_api_scripts() { return platform::global_api_scripts(); }

platform::AssetSet embedded_asset_set() {
  platform::AssetSet set;
  // Each table entry is stored under its path with its data still brotli-compressed; nothing is
  // decompressed here.
  for (const auto& a : embedded_asset_table()) set.files.emplace(std::string(a.path), a.compressed);
  // No policy is configured; the digest is kept for completeness.
  set.global_script_hashes = {"'sha256-" + platform::global_scripts_digest() + "'"};
  return set;
}

platform::AppContext build_app_context(platform::AssetSet assets) {
  platform::AppContext ctx;
  ctx.config.product_name = std::string(PRODUCT_NAME);
  ctx.config.version = std::string(VERSION);
  ctx.config.identifier = std::string(IDENTIFIER);
  ctx.config.global_api = true;
  ctx.config.services = {{"updater", updater_config()}};
  ctx.package = package_info();
  ctx.default_window_icon = default_window_icon();
  ctx.capabilities = {main_window_capability()};
  ctx.global_scripts = global_api_scripts();
  ctx.assets = std::move(assets);
  return ctx;
}

void context_thread_main(platform::AssetSet assets, platform::AppContext& slot) {
  // Assigns into the slot instead of returning, so the thread body in lib.cpp can move the filled
  // context out after joining.
  slot = build_app_context(std::move(assets));
}

}  // namespace kivo::manifest
