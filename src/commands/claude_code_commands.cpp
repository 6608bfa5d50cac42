/*
 * Connects the tracker's commands to the functions in claude_code that carry them out. Arguments
 * are decoded first, so the tracker's function is not called when they are malformed. The three
 * setters also hand over a tick_soon callback.
 */
#include "claude_code/commands.h"

#include "commands/bodies.h"

namespace wrenfield::commands {
namespace {

// The callback holds `app` by reference, so it must not be kept longer than the app lives; the
// tracker is looked up when it is called, not when it is made.
claude_code::TickSoon tick_soon(App& app) {
  return [&app] { claude_code::tick_soon(app.runtime, app.shell, app.tracker); };
}

}  // namespace

Result<Json> claude_code_status(App& app, const Arguments&) { return claude_code::claude_code_status(*app.tracker); }

Result<Json> claude_code_set_enabled(App& app, const Arguments& args) {
  const bool enabled = TRY(args.get<bool>("enabled"));
  return claude_code::claude_code_set_enabled(*app.tracker, tick_soon(app), enabled);
}

Result<Json> claude_code_set_merge_gap(App& app, const Arguments& args) {
  const auto minutes = TRY(args.get<std::uint32_t>("minutes"));
  return claude_code::claude_code_set_merge_gap(*app.tracker, tick_soon(app), minutes);
}

Result<Json> claude_code_set_project_folders(App& app, const Arguments& args) {
  auto folders = claude_code::read_project_folders(TRY(args.get_any("folders")));
  // A missing key has already returned through TRY; this failure is about the value's content and
  // still needs the argument and command named.
  if (!folders) return fail(args.invalid("folders", folders.error().message));
  return claude_code::claude_code_set_project_folders(*app.tracker, tick_soon(app), *folders);
}

Result<Json> claude_code_ack(App& app, const Arguments& args) {
  const Json list = TRY(args.get_any("ids"));
  if (!list.is_array()) return fail(args.invalid("ids", fmt::format("invalid type: {}, expected an array", list.type_name())));
  std::vector<std::string> ids;
  for (const auto& id : list) {
    // One wrong element rejects the whole list before the tracker is called: ["a", 3] acknowledges
    // nothing, not even "a". An empty array passes.
    if (!id.is_string()) return fail(args.invalid("ids", fmt::format("invalid type: {}, expected a string", id.type_name())));
    ids.push_back(id.get<std::string>());
  }
  return claude_code::claude_code_ack(*app.tracker, ids);
}

Result<Json> claude_code_pending(App& app, const Arguments&) { return claude_code::claude_code_pending(*app.tracker); }

}  // namespace wrenfield::commands
