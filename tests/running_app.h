#pragma once
// The whole application on the headless shell, its event loop on a thread of its own.

#include <atomic>
#include <fstream>
#include <thread>

#include "app.h"
#include "headless_app.h"
#include "shell/headless/headless_shell.h"
#include "temp_dir.h"

namespace wrenfield {

class RunningApp {
 public:
  explicit RunningApp(std::vector<std::string> args = {}, const std::string& settings = "", bool start = true)
      : shell(folders_under(dir.path()), std::move(args)) {
    if (!settings.empty()) {
      std::filesystem::create_directories(dir.path() / "settings");
      std::ofstream(dir.path() / "settings" / "settings.json") << settings;
    }
    if (start) this->start();
  }
  ~RunningApp() {
    shell.request_exit(0);
    if (loop.joinable()) loop.join();
  }

  void start() {
    loop = std::thread([this] {
      status = run(shell, runtime);
      finished = true;
    });
    while (!shell.is_running() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Waits for the loop to end and returns its exit status.
  int join() {
    loop.join();
    return status;
  }

  TempDir dir;
  shell::HeadlessShell shell;
  Runtime runtime;
  std::thread loop;
  int status = -1;
  std::atomic<bool> finished = false;
};

}  // namespace wrenfield
