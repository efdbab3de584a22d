// The web context's extras: the shell's asset scheme and WebDriver automation.
#include "platform/capability.h"
#include "platform/common/brotli.h"
#include "platform/gtk/window_linux.h"

namespace kivo::platform {
namespace {

// The type is chosen by the path's suffix, tested in order, with letter case kept: "/app.min.js"
// gives text/javascript, while "/logo.PNG" or a path with no suffix falls through to
// application/octet-stream.
const char* mime_type(std::string_view path) {
  // The size check comes first, so substr is never asked to start before the beginning of a path
  // shorter than the suffix.
  auto ends = [&](std::string_view s) { return path.size() >= s.size() && path.substr(path.size() - s.size()) == s; };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

// Serves one request on the asset scheme from the app's embedded asset map. An empty path or "/"
// becomes "/index.html". Entries are stored brotli-compressed, and a path that is missing or whose
// data fails to decompress gets the same not-found error.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<LinuxApp*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const auto& files = app->context().assets.files;
  auto it = files.find(path);
  std::optional<std::string> body;
  if (it != files.end()) body = brotli_decompress(it->second);
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The decompressed text moves to the heap because the memory stream reads from this buffer with
  // no destroy function of its own. The buffer must therefore live as long as the stream.
  auto* copy = new std::string(std::move(*body));
  GInputStream* stream = g_memory_input_stream_new_from_data(copy->data(), static_cast<gssize>(copy->size()), nullptr);
  // The stream owns the text.
  g_object_set_data_full(G_OBJECT(stream), "kivo-asset", copy, [](gpointer p) { delete static_cast<std::string*>(p); });
  // The length given is that of the decompressed text, so the page gets the full size of the asset
  // and not its stored, compressed size.
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(copy->size()), mime_type(path));
  g_object_unref(stream);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<LinuxApp*>(data)->automation_view();
}

// Each new WebDriver session is named "kivo". Its request for a web view is answered with the
// app's automation view, so no new view is ever made.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kivo");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void register_asset_scheme(LinuxApp& app) {
  const std::string scheme(APP_ASSET_SCHEME);
  // The app is passed as user data with no destroy function, so the app must outlive the web
  // context that calls serve_asset.
  webkit_web_context_register_uri_scheme(app.web_context(), scheme.c_str(), serve_asset, &app, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(app.web_context()),
                                                        scheme.c_str());
}

void enable_automation(LinuxApp& app) {
  // Automation is allowed before the handler is connected. Sessions that start later go through
  // on_automation_started.
  webkit_web_context_set_automation_allowed(app.web_context(), TRUE);
  g_signal_connect(app.web_context(), "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace kivo::platform
