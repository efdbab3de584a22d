// Pickers on GTK's native file chooser. The dialog lives on the main thread; its completion is handed
// to a worker thread of its own, exactly once.
#include "platform/linux/app_linux.h"
#include "platform/thread.h"

namespace kivo::platform {
namespace {

enum class Mode { Folder, File, Files };

// One picker call in flight. The picker methods allocate it on the heap, GTK carries it as signal
// data, and the completion job deletes it; only the callback that matches mode is set.
struct Pending {
  Mode mode;
  PathCompletion one;
  PathsCompletion many;
};

// The completion runs on a new detached thread, which owns p and frees it after the callback
// returns; if the thread cannot be spawned the process stops, so a request never ends without a
// callback.
void complete(Pending* p, std::optional<std::vector<std::filesystem::path>> paths) {
  auto job = [p, paths = std::move(paths)] {
    std::unique_ptr<Pending> own(p);
    if (own->mode == Mode::Files) {
      own->many(paths);
    } else {
      std::optional<std::filesystem::path> one;
      // The single-path modes report the first chosen path, or nullopt on cancel or an empty
      // selection.
      if (paths && !paths->empty()) one = paths->front();
      own->one(one);
    }
  };
  auto t = spawn_thread(0, job);
  if (!t) fatal("failed to spawn thread");
  t->detach();
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  std::optional<std::vector<std::filesystem::path>> paths;
  // Any response other than accept, such as cancel or closing the dialog, reports nullopt, and so
  // does an accepted but empty selection.
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::filesystem::path> chosen;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it; it = it->next) {
      chosen.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
    if (!chosen.empty()) paths = std::move(chosen);
  }
  // Drops the reference the native dialog was created with, after its file names have been read.
  g_object_unref(dialog);
  complete(p, std::move(paths));
}

void open_dialog(DialogRequest request, Pending* p) {
  const bool folder = p->mode == Mode::Folder;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), nullptr,
                                  folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  nullptr, nullptr);
  // When no dialog could be made, the caller still gets its completion, with no path.
  if (!dialog) return complete(p, std::nullopt);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), p->mode == Mode::Files);
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), p);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), FALSE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void start(DialogRequest request, Pending* p) {
  // GTK calls run on the main thread, so a request from another thread is posted there with the
  // request moved into the task.
  if (on_main_thread()) return open_dialog(std::move(request), p);
  post_to_main([request = std::move(request), p]() mutable { open_dialog(std::move(request), p); });
}

class GtkDialogs final : public Dialogs {
 public:
  void pick_folder_async(DialogRequest request, PathCompletion done) override {
    start(std::move(request), new Pending{Mode::Folder, std::move(done), nullptr});
  }
  void pick_file_async(DialogRequest request, PathCompletion done) override {
    start(std::move(request), new Pending{Mode::File, std::move(done), nullptr});
  }
  void pick_files_async(DialogRequest request, PathsCompletion done) override {
    start(std::move(request), new Pending{Mode::Files, nullptr, std::move(done)});
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_dialogs() { return std::make_unique<GtkDialogs>(); }

}  // namespace kivo::platform
