#include "platform/global_scripts.h"

#include <sodium.h>

namespace kivo::platform {
namespace {

const char* const CORE = R"JS((function () {
  if (window.__KIVO_IPC__) return;
  var key = window.__KIVO_IPC_KEY__;
  try { delete window.__KIVO_IPC_KEY__; } catch (e) {}
  // Only the pages that may call the shell get the key; others are plain web pages.
  if (typeof key !== 'string') return;
  // Taken before any page script runs, so that none can stand in for them and read the key.
  var stringify = JSON.stringify;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kivo;
  var post = handler ? handler.postMessage.bind(handler) : null;
  var pending = {};
  var next = 1;
  var listeners = {};
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      pending[id] = { resolve: resolve, reject: reject };
      try {
        post(stringify({ key: key, id: id, cmd: String(cmd), args: args === undefined ? {} : args }));
      } catch (e) {
        delete pending[id];
        reject(String(e));
      }
    });
  }
  function settle(id, ok, value) {
    var p = pending[id];
    if (!p) return;
    delete pending[id];
    (ok ? p.resolve : p.reject)(value);
  }
  function dispatch(event, payload) {
    var list = listeners[event];
    if (!list) return;
    list.slice().forEach(function (l) {
      try { l.handler({ event: event, id: l.id, payload: payload }); } catch (e) { console.error(e); }
    });
  }
  function listen(event, handler) {
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: 0 }).then(function (id) {
      (listeners[event] = listeners[event] || []).push({ id: id, handler: handler });
      return function unlisten() {
        listeners[event] = (listeners[event] || []).filter(function (l) { return l.id !== id; });
        return invoke('plugin:event|unlisten', { event: event, eventId: id }).catch(function () {});
      };
    });
  }
  function currentWindow() {
    var label = 'main';
    function call(name) { return function () { return invoke('plugin:window|' + name, { label: label }); }; }
    return {
      label: label,
      minimize: call('minimize'),
      toggleMaximize: call('toggle_maximize'),
      startDragging: call('start_dragging'),
      close: call('close'),
      isMaximized: call('is_maximized')
    };
  }
  Object.defineProperty(window, '__KIVO_IPC__', {
    value: Object.freeze({ invoke: invoke, settle: settle, dispatch: dispatch }),
    writable: false, configurable: false
  });
  Object.defineProperty(window, '__KIVO_SHELL__', {
    value: {
      core: { invoke: invoke },
      event: {
        listen: listen,
        emit: function (event, payload) { return invoke('plugin:event|emit', { event: event, payload: payload }); }
      },
      window: { getCurrentWindow: currentWindow },
      app: {
        getVersion: function () { return invoke('plugin:app|version'); },
        getName: function () { return invoke('plugin:app|name'); }
      }
    },
    writable: false, configurable: false
  });
  document.addEventListener('mousedown', function (e) {
    var t = e.target;
    if (e.button !== 0 || !t || !t.closest) return;
    var region = t.closest('[data-kivo-drag-region]');
    if (!region || region.getAttribute('data-kivo-drag-region') === 'false') return;
    e.preventDefault();
    var cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    invoke(cmd, {}).catch(function () {});
  }, true);
})();
)JS";

std::string bundle(const char* name, const char* body) {
  return std::string("(function () {\n  var k = window.__KIVO_SHELL__;\n  if (!k) return;\n  function invoke(c, a) { return k.core.invoke(c, a); }\n  k.") +
         name + " = " + body + ";\n})();\n";
}

}  // namespace

const std::vector<std::string>& global_api_scripts() {
  static const std::vector<std::string> scripts = {
      CORE,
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
      bundle("log",
             "{ info: function (message) { return invoke('plugin:log|log', { level: 3, message: String(message) }); } }"),
      bundle("notification",
             "{ isPermissionGranted: function () { return invoke('plugin:notification|is_permission_granted'); },"
             " requestPermission: function () { return invoke('plugin:notification|request_permission'); },"
             " sendNotification: function (options) {"
             " if (typeof options === 'string') options = { title: options };"
             " return invoke('plugin:notification|notify', { options: options }); } }"),
      bundle("opener",
             "{ openUrl: function (url, openWith) {"
             " return invoke('plugin:opener|open_url', { url: url, with: openWith === undefined ? null : openWith }); } }"),
      bundle("updater", "{ check: function () { return invoke('plugin:updater|check'); } }"),
      bundle("windowState",
             "{ saveWindowState: function (flags) { return invoke('plugin:window-state|save_window_state', { flags: flags }); } }"),
  };
  return scripts;
}

std::string global_scripts_digest() {
  if (sodium_init() < 0) return {};
  unsigned char hash[crypto_hash_sha256_BYTES];
  const std::string& core = global_api_scripts().front();
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(core.data()), core.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return b64;
}

std::string ipc_key_script(const std::string& key, std::string_view origin) {
  return "if(location.origin===" + nlohmann::json(std::string(origin)).dump() +
         ")Object.defineProperty(window,'__KIVO_IPC_KEY__',{value:" + nlohmann::json(key).dump() +
         ",configurable:true});";
}

std::string ipc_settle_script(long long id, bool ok, const std::string& json_text) {
  return "window.__KIVO_IPC__&&window.__KIVO_IPC__.settle(" + std::to_string(id) + "," + (ok ? "true" : "false") +
         "," + json_text + ");";
}

std::string ipc_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__KIVO_IPC__&&window.__KIVO_IPC__.dispatch(" + nlohmann::json(std::string(event)).dump() +
         "," + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace kivo::platform
