#pragma once
// The command table: every command the two pages may call, with strict decoding of its
// arguments, the thread it runs on, and the one place results become replies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.h"
#include "core/json.h"
#include "shell/shell.h"

namespace wrenfield::commands {

class Arguments;

enum class RunsOn { main_thread, task };

struct Command {
  std::string_view name;
  RunsOn runs_on;
  // Decodes the arguments and runs the body; a decoding error rejects before the body runs.
  Result<Json> (*call)(App&, const Arguments& args);
};

const std::vector<Command>& table();

// Main thread. Serves one page call: unknown names are rejected, main-thread commands reply
// before returning, task commands reply from the worker pool when they finish.
void handle(App& app, shell::Invocation invocation);

}  // namespace wrenfield::commands
