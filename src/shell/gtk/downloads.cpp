/*
 * Follows one WebKit download from the question of its destination to a single outcome. A Pending
 * owns itself: save_download creates it, and on_finished deletes it after reporting. on_decide
 * cleans the name, then writes into the given folder or opens the save dialog, and both ways meet
 * in write_to. WebKit emits "finished" after "failed" as well, so on_failed merely records the
 * reason and on_finished does the reporting.
 */
#include "shell/gtk/downloads.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "shell/gtk/owned.h"

namespace wrenfield::shell::gtk {
namespace {

// One download from its start to its end, with the dialog that asks where it goes.
class Pending {
 public:
  // Holds references to the download and the parent window, so both stay valid while the dialog
  // waits for an answer, even if the page or window goes first.
  Pending(WebKitDownload* download, GtkWindow* parent, std::optional<std::filesystem::path> folder,
          std::function<void(const DownloadOutcome&)> done)
      : download_(own(WEBKIT_DOWNLOAD(g_object_ref(download)))), parent_(own(GTK_WINDOW(g_object_ref(parent)))),
        folder_(std::move(folder)), done_(std::move(done)) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide), this);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
  }
  ~Pending() {
    // The dialog's response handler points at this object, so it is disconnected and destroyed
    // before the members go.
    close_dialog();
    g_signal_handlers_disconnect_by_data(download_.get(), this);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

 private:
  static gboolean on_decide(WebKitDownload*, const char* suggested, Pending* self) {
    self->name_ = download_name(suggested ? suggested : "");
    if (self->folder_) {
      self->write_to(*self->folder_ / self->name_);
    } else {
      self->ask();
    }
    return TRUE;  // the download waits for its destination
  }

  static void on_failed(WebKitDownload*, GError* error, Pending* self) {
    // The first reason is kept: write_to records its own error and then cancels, and that
    // cancellation must not replace it. A cancellation with no recorded error is not a failure.
    if (self->error_ || g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    // WebKit words a destination it could not write as a cancelled load.
    self->error_ = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)
                       ? "the file couldn't be written there"
                       : error->message;
  }

  static void on_finished(WebKitDownload*, Pending* raw) {
    // Takes ownership, so the object is deleted when this handler returns, after `done_` has run.
    const std::unique_ptr<Pending> self(raw);
    // `saved` starts as an empty optional and stays so for a cancelled save; otherwise it becomes
    // an error or the path.
    DownloadOutcome outcome{self->name_, std::optional<std::filesystem::path>()};
    if (self->error_) {
      outcome.saved = fail(ErrorKind::storage, *self->error_);
    } else if (!self->cancelled_) {
      outcome.saved = self->path_;
    }
    self->done_(outcome);
  }

  void ask() {
    dialog_ = own(gtk_file_chooser_native_new("Save", parent_.get(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Where saved files go by habit, not the program's working folder.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const bool have_downloads = downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser, have_downloads ? downloads : g_get_home_dir());
    gtk_file_chooser_set_current_name(chooser, name_.c_str());
    g_signal_connect(dialog_.get(), "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, Pending* self) {
                       // The name has to be read before close_dialog destroys the chooser it comes
                       // from. It is null for an answer other than accept.
                       char* chosen = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
                       self->close_dialog();
                       if (chosen) {
                         // The path is built as a copy of `chosen`, so the string can be freed
                         // right after.
                         self->write_to(chosen);
                         g_free(chosen);
                       } else {
                         // Set before the cancel, so that on_finished reports a cancelled save and
                         // not an empty path.
                         self->cancelled_ = true;
                         webkit_download_cancel(self->download_.get());
                       }
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
  }

  void close_dialog() {
    if (!dialog_) return;
    // Disconnected first, so destroying the dialog cannot call back into this object. With no
    // dialog open the method does nothing, which lets the destructor call it in every case.
    g_signal_handlers_disconnect_by_data(dialog_.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_.get()));
    dialog_.reset();
  }

  // The person confirmed replacing a file of that name in the dialog; the tests' folder is theirs.
  void write_to(std::filesystem::path path) {
    // A folder that is missing or closed is named as such, before WebKit tries.
    if (access(path.parent_path().c_str(), W_OK | X_OK) != 0) {
      // errno is read straight after the failed access call, before another call can change it.
      error_ = std::error_code(errno, std::generic_category()).message();
      webkit_download_cancel(download_.get());
      return;
    }
    GError* error = nullptr;
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      error_ = error->message;
      g_error_free(error);
      webkit_download_cancel(download_.get());
      return;
    }
    // Kept for on_finished, which reports it as the place where the file was saved.
    path_ = std::move(path);
    // Without this WebKit refuses a destination that already exists, even after the person agreed
    // to replace it.
    webkit_download_set_allow_overwrite(download_.get(), TRUE);
    webkit_download_set_destination(download_.get(), uri);
    g_free(uri);
  }

  Owned<WebKitDownload> download_;
  Owned<GtkWindow> parent_;
  std::optional<std::filesystem::path> folder_;
  std::function<void(const DownloadOutcome&)> done_;
  Owned<GtkFileChooserNative> dialog_;
  std::string name_ = "download";  // until the page's answer names it
  std::filesystem::path path_;
  std::optional<std::string> error_;
  bool cancelled_ = false;
};

}  // namespace

std::string download_name(std::string_view suggested) {
  // Both kinds of slash count as separators, whatever system the name came from: "a/b\\c.txt"
  // gives "c.txt".
  const auto slash = suggested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // Control characters, line breaks among them, are removed; bytes from 0x80 up stay, so UTF-8
  // names survive.
  std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  // A name of dots alone would mean a folder: "../.." is cut to "..", which becomes "download".
  // ".profile" passes.
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) return "download";
  return name;
}

void save_download(WebKitDownload* download, GtkWindow* parent, const std::optional<std::filesystem::path>& folder,
                   std::function<void(const DownloadOutcome&)> done) {
  new Pending(download, parent, folder, std::move(done));  // lets itself go once the download has ended
}

}  // namespace wrenfield::shell::gtk
