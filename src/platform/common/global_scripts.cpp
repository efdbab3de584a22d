/*
 * Builds the JavaScript the shell puts into pages. This covers the IPC core, one small object per
 * service hung on window.__KIVO_SHELL__ whose methods call core.invoke with a plugin command name,
 * and one-line scripts that pass the IPC key, settle a pending call or dispatch an event. Strings
 * from callers go through JSON serialization, so they land in the script as JS string literals.
 */
#include "platform/global_scripts.h"

#include <sodium.h>

#include "platform/common/base64.h"
#include "platform/common/sodium.h"
#include "platform/ipc_core_js.h"

namespace kivo::platform {
namespace {

// Wraps a service body in a function that does nothing when window.__KIVO_SHELL__ is absent, so
// these only take effect after the core script has set it up.
std::string bundle(const char* name, const char* body) {
  return std::string(
             "(function () {\n  var k = window.__KIVO_SHELL__;\n  if (!k) return;\n  function invoke(c, a) { return "
             "k.core.invoke(c, a); }\n  k.") +
         name + " = " + body + ";\n})();\n";
}

}  // namespace

const std::vector<std::string>& global_api_scripts() {
  // Built once on first use. The IPC core must stay first, because global_scripts_digest hashes
  // front().
  static const std::vector<std::string> scripts = {
      std::string(IPC_CORE_JS),
      bundle("autostart",
             "{ enable: function () { return invoke('plugin:autostart|enable'); },"
             " disable: function () { return invoke('plugin:autostart|disable'); },"
             " isEnabled: function () { return invoke('plugin:autostart|is_enabled'); } }"),
      bundle("clipboard",
             "{ readText: function () { return invoke('plugin:clipboard|read_text'); },"
             " writeText: function (text) { return invoke('plugin:clipboard|write_text', { text: text }); } }"),
      bundle("deepLink",
             "{ register: function (scheme) { return invoke('plugin:deep-link|register', { protocol: scheme }); } }"),
      bundle("dialog",
             "{ open: function (options) { return invoke('plugin:dialog|open', { options: options || {} }); } }"),
      bundle(
          "log",
          "{ info: function (message) { return invoke('plugin:log|log', { level: 3, message: String(message) }); } }"),
      bundle("notification",
             "{ isPermissionGranted: function () { return invoke('plugin:notification|is_permission_granted'); },"
             " requestPermission: function () { return invoke('plugin:notification|request_permission'); },"
             " sendNotification: function (options) {"
             " if (typeof options === 'string') options = { title: options };"
             " return invoke('plugin:notification|notify', { options: options }); } }"),
      bundle("opener",
             "{ openUrl: function (url, openWith) {"
             " return invoke('plugin:opener|open_url', { url: url, with: openWith === undefined ? null : openWith }); "
             "} }"),
      bundle("updater", "{ check: function () { return invoke('plugin:updater|check'); } }"),
      bundle("windowState",
             "{ saveWindowState: function (flags) { return invoke('plugin:window-state|save_window_state', { flags: "
             "flags }); } }"),
  };
  return scripts;
}

std::string global_scripts_digest() {
  // Hashes only the core script with SHA-256 and returns it in base64; the 32-byte digest gives 44
  // characters.
  init_sodium();
  unsigned char hash[crypto_hash_sha256_BYTES];
  const std::string& core = global_api_scripts().front();
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(core.data()), core.size());
  return base64_encode(std::string_view(reinterpret_cast<const char*>(hash), sizeof hash));
}

std::string ipc_key_script(const std::string& key, std::string_view origin) {
  // The key is defined only when the page's origin equals the given one. It is configurable, so a
  // later definition can replace it.
  return "if(location.origin===" + nlohmann::json(std::string(origin)).dump() +
         ")Object.defineProperty(window,'__KIVO_IPC_KEY__',{value:" + nlohmann::json(key).dump() +
         ",configurable:true});";
}

std::string ipc_settle_script(long long id, bool ok, const std::string& json_text) {
  // json_text is inserted as is, so it must already be valid JSON. The leading guard skips the
  // call when the IPC object is missing.
  return "window.__KIVO_IPC__&&window.__KIVO_IPC__.settle(" + std::to_string(id) + "," + (ok ? "true" : "false") + "," +
         json_text + ");";
}

std::string ipc_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  // Invalid UTF-8 in the payload is replaced during dump instead of throwing.
  return "window.__KIVO_IPC__&&window.__KIVO_IPC__.dispatch(" + nlohmann::json(std::string(event)).dump() + "," +
         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace kivo::platform
