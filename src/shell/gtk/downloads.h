#pragma once
// Files a page hands over to keep (WebKit downloads): offered in the save dialog under the name
// the page suggests, or, under automation, written into the folder the tests name; told once
// they have ended.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace wrenfield::shell::gtk {

// The file name to offer for the one a page suggests: its last path component, or "download"
// when nothing usable is left.
std::string download_name(std::string_view suggested);

// Main thread. Takes charge of `download`: asks where to save it in a save dialog over `parent`,
// or puts it into `folder` without asking, and calls `done` once it has ended.
void save_download(WebKitDownload* download, GtkWindow* parent, const std::optional<std::filesystem::path>& folder,
                   std::function<void(const DownloadOutcome&)> done);

}  // namespace wrenfield::shell::gtk
