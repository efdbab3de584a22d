// The real pickers of the Linux shell, answered the way a user would, in a child process of its own
// (the shell's event loop ends its process).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "manifest/app_manifest.h"
#include "platform/app.h"
#include "support/private_display.h"

namespace {

namespace fs = std::filesystem;
using kivo::platform::DialogRequest;

enum Exit { PICKED = 10, CANCELLED = 11, WRONG_PATH = 12, ON_MAIN_THREAD = 13, BUILD_FAILED = 14, TIMED_OUT = 15 };

// The one file chooser the dialog service opened, once it is on screen.
GtkFileChooser* open_chooser() {
  GList* tops = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* it = tops; it; it = it->next)
    if (GTK_IS_FILE_CHOOSER(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_FILE_CHOOSER(it->data);
  g_list_free(tops);
  return found;
}

struct Script {
  std::string title;
  int mode;                      // 0 folder, 1 file, 2 files
  std::vector<fs::path> choose;  // empty: the user closes the dialog
  bool folder_set = false;
};

[[noreturn]] void run_picker(const Script& s) {
  kivo::platform::Builder b;
  b.add_dialogs();
  auto main_id = std::make_shared<std::thread::id>();
  b.setup([s, main_id](kivo::platform::App& app) -> kivo::Result<void> {
    *main_id = std::this_thread::get_id();
    auto finish = [&app, s, main_id](std::vector<fs::path> got) {
      if (std::this_thread::get_id() == *main_id) return app.exit_app(ON_MAIN_THREAD);
      if (got.empty()) return app.exit_app(s.choose.empty() ? CANCELLED : WRONG_PATH);
      app.exit_app(got == s.choose ? PICKED : WRONG_PATH);
    };
    DialogRequest request{s.title, {}};
    if (s.mode == 2) {
      request.filters = {{"qBittorrent search plugin", {"py"}}};
      app.dialogs()->pick_files_async(request,
                                      [finish](auto paths) { finish(paths.value_or(std::vector<fs::path>{})); });
    } else {
      auto one = [finish](std::optional<fs::path> p) {
        finish(p ? std::vector<fs::path>{*p} : std::vector<fs::path>{});
      };
      if (s.mode == 0) app.dialogs()->pick_folder_async(request, one);
      else app.dialogs()->pick_file_async(request, one);
    }
    g_timeout_add(
        20000, [](gpointer) -> gboolean { _exit(TIMED_OUT); }, nullptr);
    // Acts as the user once the dialog is up and its folder is read.
    g_timeout_add(
        300,
        [](gpointer data) -> gboolean {
          auto* script = static_cast<Script*>(data);
          GtkFileChooser* chooser = open_chooser();
          if (!chooser) return G_SOURCE_CONTINUE;
          if (script->choose.empty()) {
            gtk_window_close(GTK_WINDOW(chooser));
            return G_SOURCE_REMOVE;
          }
          // First the folder, then (once it is read) the entries in it, as a user clicks them.
          if (!script->folder_set) {
            gtk_file_chooser_set_current_folder(chooser, script->choose[0].parent_path().c_str());
            script->folder_set = true;
            return G_SOURCE_CONTINUE;
          }
          if (script->choose.size() > 1)
            gtk_file_chooser_select_all(chooser);  // what the "py" filter shows: not c.txt, not sub
          else gtk_file_chooser_select_filename(chooser, script->choose[0].c_str());
          GSList* chosen = gtk_file_chooser_get_filenames(chooser);
          const guint n = g_slist_length(chosen);
          g_slist_free_full(chosen, g_free);
          if (n != script->choose.size()) return G_SOURCE_CONTINUE;  // still reading the folder
          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
          return G_SOURCE_REMOVE;
        },
        new Script(s));
    return kivo::ok();
  });
  auto app = std::move(b).build(kivo::manifest::build_app_context({}));
  if (!app) _exit(BUILD_FAILED);
  (*app)->run(nullptr);
  _exit(0);
}

struct DialogsTest : ::testing::Test {
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(desktop.ok());
    dir = desktop.root() / "pick";
    fs::create_directories(dir / "sub");
    for (const char* name : {"a.py", "b.py", "c.txt"}) std::ofstream(dir / name) << "x";
  }
  kivo::testing::PrivateDesktop desktop;
  fs::path dir;
};

TEST_F(DialogsTest, EachPickerAnswersOnceOnAWorkerThread) {
  EXPECT_EXIT(run_picker({"\xed\x8f\xb4\xeb\x8d\x94 \xec\x84\xa0\xed\x83\x9d", 0, {dir / "sub"}}),
              ::testing::ExitedWithCode(PICKED), "");
  EXPECT_EXIT(run_picker({"file", 1, {dir / "c.txt"}}), ::testing::ExitedWithCode(PICKED), "");
  EXPECT_EXIT(run_picker({"plugins", 2, {dir / "a.py", dir / "b.py"}}), ::testing::ExitedWithCode(PICKED), "");
}

TEST_F(DialogsTest, AClosedDialogAnswersWithNothing) {
  EXPECT_EXIT(run_picker({"folder", 0, {}}), ::testing::ExitedWithCode(CANCELLED), "");
  EXPECT_EXIT(run_picker({"files", 2, {}}), ::testing::ExitedWithCode(CANCELLED), "");
}

}  // namespace
