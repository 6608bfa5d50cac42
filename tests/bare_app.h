#pragma once
// The shared state on the headless shell with nothing running but what a test starts: no tray,
// no background tasks; the popover and main windows exist only so events to them are recorded.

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

struct BareApp {
  explicit BareApp(const std::string& server_url)
      : shell(dir.path() / "data"), app{shell, runtime, nullptr, nullptr} {
    DesktopConfig config{server_url, "http://127.0.0.1:1", {}, true};
    app.state = std::make_shared<AppState>(config, dir.path() / "data", std::make_shared<HttpClient>(),
                                           std::make_shared<Watch<std::uint64_t>>(0),
                                           std::make_shared<Watch<bool>>(false));
    // Events reach only windows that exist.
    for (const char* label : {"popover", "main"}) shell.create_window(shell::WindowOptions{.label = label, .visible = false});
  }
  ~BareApp() { runtime.stop(); }

  AppState& state() { return app.app_state(); }
  std::optional<std::string> last_error() { return state().timer.get().last_error; }
  std::vector<shell::HeadlessShell::Emitted> emitted(const std::string& event) {
    std::vector<shell::HeadlessShell::Emitted> found;
    for (auto& one : shell.emitted()) {
      if (one.event == event) found.push_back(one);
    }
    return found;
  }

  TempDir dir;
  shell::HeadlessShell shell;
  Runtime runtime;
  App app;
};

}  // namespace wrenfield
