/*
 * Reads and writes the desktop clipboard's text through GTK, only on the main thread. A call from
 * another thread posts the work there and blocks until it has run.
 */
#include <future>

#include "platform/gtk/app_linux.h"

namespace kivo::platform {
namespace {

template <class T>
T on_main_and_wait(std::function<T()> work) {
  // On the main thread the work runs directly. Waiting on a future that only the main loop could
  // fulfil would never return.
  if (on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_main([promise, work = std::move(work)] { promise->set_value(work()); });
  return future.get();
}

class GtkClipboardText final : public Clipboard {
 public:
  Result<std::string> read_clipboard_text() override {
    return on_main_and_wait<Result<std::string>>([]() -> Result<std::string> {
      GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      // Blocks in a nested loop until the clipboard's owner answers. Null means it holds no text.
      gchar* text = gtk_clipboard_wait_for_text(cb);
      if (!text) return err("the clipboard holds no text");
      std::string out = text;
      g_free(text);
      return out;
    });
  }

  Result<void> write_clipboard_text(const std::string& text) override {
    return on_main_and_wait<Result<void>>([text]() -> Result<void> {
      GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
      // Asks the clipboard manager to keep a copy, so the text can outlast this process.
      gtk_clipboard_store(cb);
      return ok();
    });
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard() { return std::make_unique<GtkClipboardText>(); }

}  // namespace kivo::platform
