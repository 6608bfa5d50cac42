#include "claude_code/commands.h"

#include "commands/arguments.h"
#include "commands/bodies.h"

namespace wrenfield::commands {
namespace {

claude_code::TickSoon tick_soon(App& app) {
  return [&app] { claude_code::tick_soon(app.runtime, app.shell, app.tracker); };
}

}  // namespace

Result<Json> claude_code_status(App& app, const Json&) { return claude_code::claude_code_status(*app.tracker); }

Result<Json> claude_code_set_enabled(App& app, const Json& args) {
  auto enabled = argument<bool>("claude_code_set_enabled", args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return claude_code::claude_code_set_enabled(*app.tracker, tick_soon(app), *enabled);
}

Result<Json> claude_code_set_merge_gap(App& app, const Json& args) {
  auto minutes = argument<std::uint32_t>("claude_code_set_merge_gap", args, "minutes");
  if (!minutes) return std::unexpected(minutes.error());
  return claude_code::claude_code_set_merge_gap(*app.tracker, tick_soon(app), *minutes);
}

Result<Json> claude_code_set_project_folders(App& app, const Json& args) {
  const auto it = args.is_object() ? args.find("folders") : args.end();
  if (!args.is_object() || it == args.end()) {
    return fail(invalid_argument("claude_code_set_project_folders", "folders", "missing field `folders`"));
  }
  auto folders = claude_code::read_project_folders(*it);
  if (!folders) return fail(invalid_argument("claude_code_set_project_folders", "folders", folders.error().message));
  return claude_code::claude_code_set_project_folders(*app.tracker, tick_soon(app), *folders);
}

Result<Json> claude_code_ack(App& app, const Json& args) {
  const auto it = args.is_object() ? args.find("ids") : args.end();
  if (!args.is_object() || it == args.end()) return fail(invalid_argument("claude_code_ack", "ids", "missing field `ids`"));
  if (!it->is_array()) return fail(invalid_argument("claude_code_ack", "ids", fmt::format("invalid type: {}, expected an array", it->type_name())));
  std::vector<std::string> ids;
  for (const auto& id : *it) {
    if (!id.is_string()) return fail(invalid_argument("claude_code_ack", "ids", fmt::format("invalid type: {}, expected a string", id.type_name())));
    ids.push_back(id.get<std::string>());
  }
  return claude_code::claude_code_ack(*app.tracker, ids);
}

Result<Json> claude_code_pending(App& app, const Json&) { return claude_code::claude_code_pending(*app.tracker); }

}  // namespace wrenfield::commands
