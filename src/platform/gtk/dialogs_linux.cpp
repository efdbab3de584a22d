// Pickers on GTK's native file chooser. The dialog lives on the main thread; its completion is handed
// to a worker thread of its own, exactly once.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/fatal.h"
#include "platform/gtk/app_linux.h"
#include "platform/thread.h"

namespace kivo::platform {
namespace {

enum class Mode { Folder, File, Files };

struct Pending {
  Mode mode;
  PathCompletion one;
  PathsCompletion many;
};

void complete(Pending* p, std::optional<std::vector<std::filesystem::path>> paths) {
  auto job = [p, paths = std::move(paths)] {
    std::unique_ptr<Pending> own(p);
    if (own->mode == Mode::Files) {
      own->many(paths);
    } else {
      std::optional<std::filesystem::path> one;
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
  g_object_unref(dialog);
  complete(p, std::move(paths));
}

#ifdef KIVO_TEST_HOOKS
// Automation: once a chooser is on screen, the test writes the file named by
// $KIVO_TEST_CHOOSER_ANSWER: "cancel", or "choose" and then one path per line. The chooser is then
// answered as a user would: it is closed, or the folder is opened, the paths are selected and the
// accept button is pressed.
struct Drive {
  std::string title;
  std::filesystem::path answer_file;
  std::vector<std::filesystem::path> choose;
  bool read = false, folder_set = false;
};

GtkFileChooser* visible_chooser(const std::string& title) {
  GList* tops = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* it = tops; it; it = it->next) {
    GtkWidget* w = GTK_WIDGET(it->data);
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w) && title == gtk_window_get_title(GTK_WINDOW(w)))
      found = GTK_FILE_CHOOSER(w);
  }
  g_list_free(tops);
  return found;
}

gboolean drive_step(gpointer data) {
  auto* d = static_cast<Drive*>(data);
  GtkFileChooser* chooser = visible_chooser(d->title);
  if (chooser == nullptr) return G_SOURCE_CONTINUE;
  if (!d->read) {
    std::ifstream in(d->answer_file);
    if (!in) return G_SOURCE_CONTINUE;
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::error_code ec;
    std::filesystem::remove(d->answer_file, ec);
    std::string line;
    std::getline(text, line);
    if (line != "choose") {
      gtk_window_close(GTK_WINDOW(chooser));
      delete d;
      return G_SOURCE_REMOVE;
    }
    while (std::getline(text, line))
      if (!line.empty()) d->choose.emplace_back(line);
    d->read = true;
  }
  if (d->choose.empty()) {
    gtk_window_close(GTK_WINDOW(chooser));
    delete d;
    return G_SOURCE_REMOVE;
  }
  if (!d->folder_set) {
    gtk_file_chooser_set_current_folder(chooser, d->choose.front().parent_path().c_str());
    d->folder_set = true;
    return G_SOURCE_CONTINUE;
  }
  for (const auto& p : d->choose) gtk_file_chooser_select_filename(chooser, p.c_str());
  // Until the folder has been read nothing can be selected, and a folder chooser then reports its
  // current folder as the choice: accept only once the selection is exactly the wanted paths.
  std::set<std::filesystem::path> chosen;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = names; it; it = it->next) chosen.emplace(static_cast<char*>(it->data));
  g_slist_free_full(names, g_free);
  if (chosen != std::set<std::filesystem::path>(d->choose.begin(), d->choose.end())) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  delete d;
  return G_SOURCE_REMOVE;
}

void drive_from_test(const std::string& title) {
  const char* file = std::getenv("KIVO_TEST_CHOOSER_ANSWER");
  if (file == nullptr || *file == '\0') return;
  g_timeout_add(100, drive_step, new Drive{title, file, {}});
}
#else
void drive_from_test(const std::string&) {}
#endif

void open_dialog(DialogRequest request, Pending* p) {
  const bool folder = p->mode == Mode::Folder;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), nullptr, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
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
  drive_from_test(request.title);
}

void start(DialogRequest request, Pending* p) {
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
