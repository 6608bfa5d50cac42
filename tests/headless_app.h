#pragma once
// The shared state on the headless shell, with the views following it and nothing else running:
// no set-up, no background tasks, no event loop. The test thread is the main thread: what was
// queued for it runs when the test reads what the pages received, or calls `pump`.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app.h"
#include "server_sync/pb/http_client.h"
#include "shell/headless/headless_shell.h"
#include "temp_dir.h"

namespace wrenfield {

// Polls `ready` until it holds or `limit` passes; returns whether it held.
inline bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

// Every folder of the program under one temporary root.
inline AppFolders folders_under(const std::filesystem::path& root) {
  return AppFolders{root / "settings", root / "state", root / "data", root / "data" / "wrenfield.sock"};
}

struct HeadlessApp {
  // Whether the popover and main windows exist (hidden), so that events to them are recorded.
  enum class Windows { none, hidden };

  explicit HeadlessApp(std::string server_url = "https://api.example.test", Windows windows = Windows::none)
      : shell(folders_under(dir.path())), app{shell, runtime, nullptr, nullptr} {
    const DesktopConfig config{std::move(server_url), "https://app.example.test", {}, true};
    app.state = std::make_shared<AppState>(config, dir.path() / "settings", std::make_shared<HttpClient>(),
                                           std::make_shared<Watch<std::uint64_t>>(0),
                                           std::make_shared<Watch<bool>>(false));
    follow_state(app);
    if (windows == Windows::none) return;
    for (const char* label : {"popover", "main"}) shell.create_window(shell::WindowOptions{.label = label, .visible = false});
  }
  ~HeadlessApp() { runtime.stop(); }

  AppState& state() { return app.app_state(); }
  std::optional<std::string> last_error() { return state().timer.get().last_error; }
  std::filesystem::path settings_file() const { return dir.path() / "settings" / "settings.json"; }

  // What the pages have received as `event`, once the main thread has caught up.
  std::vector<shell::HeadlessShell::Emitted> emitted(const std::string& event) {
    shell.pump();
    return shell.emitted(event);
  }

  TempDir dir;
  shell::HeadlessShell shell;
  Runtime runtime;
  App app;
};

}  // namespace wrenfield
