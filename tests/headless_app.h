#pragma once
// The shared state on the headless shell and nothing else: no set-up, no background tasks, no
// running loop. The test thread is the main thread; `pump()` runs work queued for it.

#include <memory>
#include <string>

#include "app.h"
#include "shell/headless/headless_shell.h"
#include "temp_dir.h"

namespace wrenfield {

struct HeadlessApp {
  explicit HeadlessApp(DesktopConfig config = {"https://api.example.test", "https://app.example.test", {}, true})
      : shell(dir.path() / "data"), app{shell, runtime, nullptr, nullptr} {
    app.state = std::make_shared<AppState>(config, dir.path() / "data", nullptr, std::make_shared<Watch<std::uint64_t>>(0),
                                           std::make_shared<Watch<bool>>(false));
  }
  ~HeadlessApp() { runtime.stop(); }

  AppState& state() { return app.app_state(); }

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
