/*
 * Looks up an invocation's command by name and runs it where its table entry says, replying with
 * the result. handle calls a main_thread command at once and spawns a task for the others. Every
 * entry but state_get and quit_cmd ends in not_available, after decoding the arguments it reads,
 * so a malformed argument is reported in preference to that answer.
 */
#include "commands.h"

#include <limits>

#include "popover.h"

namespace wrenfield::commands {
namespace {

// The argument `key` of `command`, decoded as T; absent counts as missing.
template <typename T>
Result<T> argument(std::string_view command, const Json& args, std::string_view key) {
  // The reader's message knows nothing of the command, so it is wrapped here with the command and
  // the key.
  auto value = read_field<T>(args, key);
  if (!value) return fail(invalid_argument(command, key, value.error().message));
  return value;
}

Result<std::optional<SwitchMode>> switch_mode(std::string_view command, const Json& args) {
  const auto it = args.is_object() ? args.find("mode") : args.end();
  // Arguments that are no object, a missing key and null all mean that no mode was given, which is
  // a success with an empty optional.
  if (!args.is_object() || it == args.end() || it->is_null()) return std::optional<SwitchMode>{};
  // The type is checked before the text is taken out, so a value of another type gets an answer of
  // its own instead of an unknown variant.
  if (!it->is_string()) return fail(invalid_argument(command, "mode", fmt::format("invalid type: {}, expected a string", it->type_name())));
  const auto text = it->get<std::string>();
  if (text == "restart") return std::optional(SwitchMode::restart);
  if (text == "carry") return std::optional(SwitchMode::carry);
  if (text == "new") return std::optional(SwitchMode::new_);
  // Matching is exact: "Restart" with a capital ends here just as an unknown word does.
  return fail(invalid_argument(command, "mode", fmt::format("unknown variant `{}`, expected one of `restart`, `carry`, `new`", text)));
}

Result<SignInInput> sign_in_input(std::string_view command, const Json& args) {
  auto input = argument<Json>(command, args, "input");
  if (!input) return std::unexpected(input.error());
  SignInInput decoded;
  // The first pair is spelled out to fix the element type for the two braced ones. Each pointer
  // writes into `decoded`, which is returned only when all three fields were read; a failure is
  // reported under "input", the argument they sit in.
  for (auto [key, out] : {std::pair{"email", &decoded.email}, {"password", &decoded.password}, {"serverUrl", &decoded.server_url}}) {
    auto value = read_field<std::string>(*input, key);
    if (!value) return fail(invalid_argument(command, "input", value.error().message));
    *out = std::move(*value);
  }
  return decoded;
}

Result<Json> not_available() { return fail("not available yet"); }

Result<Json> state_get(App& app, const Json&) { return popover::snapshot(app); }

Result<Json> quit_cmd(App& app, const Json&) {
  // The reply goes out only after request_exit has returned, since handle sends what this function
  // gives back.
  app.shell.request_exit(0);
  return Json(nullptr);
}

// Decoding shared by the commands whose bodies other modules own.
template <typename... Decoded>
Result<Json> decoded_then(Result<Decoded>... decoded) {
  // The arguments arrive already decoded, and the fold visits them from left to right, each
  // failure replacing the one before. With a bad project and a bad mode, timer_start therefore
  // answers with the error for mode. The decoded values themselves are not used.
  Result<Json> outcome = Json(nullptr);
  ((decoded ? void() : void(outcome = std::unexpected(decoded.error()))), ...);
  if (!outcome) return outcome;
  return not_available();
}

}  // namespace

// The command comes first among the parameters but second in the text: "timer_break" and "minutes"
// give "invalid args `minutes` for command `timer_break`: " and the reason.
std::string invalid_argument(std::string_view command, std::string_view argument, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", argument, command, reason);
}

const std::vector<Command>& table() {
  using enum RunsOn;
  // Built once, on the first call, and const from then on. handle passes pointers to its elements
  // into tasks, so the vector must not be rebuilt or resized while the program runs.
  static const std::vector<Command> commands = {
      {"state_get", main_thread, state_get},
      {"auth_sign_in", task, [](App&, const Json& a) { return decoded_then(sign_in_input("auth_sign_in", a)); }},
      {"sign_out_cmd", main_thread, [](App&, const Json&) { return not_available(); }},
      {"timer_start", task,
       [](App&, const Json& a) {
         // The name is repeated in each argument call because the function is not told which entry
         // it was called through. Renaming a command means changing it in all these places, or its
         // errors name the old one.
         return decoded_then(argument<std::string>("timer_start", a, "project"),
                             argument<std::string>("timer_start", a, "description"), switch_mode("timer_start", a));
       }},
      {"timer_stop", task, [](App&, const Json&) { return not_available(); }},
      {"timer_pause", task, [](App&, const Json&) { return not_available(); }},
      {"timer_break", task, [](App&, const Json& a) { return decoded_then(argument<std::uint32_t>("timer_break", a, "minutes")); }},
      {"timer_resume", task, [](App&, const Json&) { return not_available(); }},
      {"open_app_cmd", main_thread,
       [](App&, const Json& a) {
         Result<std::optional<std::string>> path = read_optional_field<std::string>(a, "path");
         // The lambda's return type is deduced, so the failure is wrapped in Result<Json> to agree
         // with what not_available returns.
         if (!path) return Result<Json>(fail(invalid_argument("open_app_cmd", "path", path.error().message)));
         return not_available();
       }},
      {"quit_cmd", main_thread, quit_cmd},
      {"toggle_autostart_cmd", main_thread, [](App&, const Json&) { return not_available(); }},
      {"desktop_settings_get", main_thread, [](App&, const Json&) { return not_available(); }},
      {"desktop_set_menu_bar", main_thread, [](App&, const Json& a) { return decoded_then(argument<bool>("desktop_set_menu_bar", a, "enabled")); }},
      {"desktop_set_open_at_login", main_thread,
       [](App&, const Json& a) { return decoded_then(argument<bool>("desktop_set_open_at_login", a, "enabled")); }},
      {"desktop_set_server_url", main_thread,
       [](App&, const Json& a) { return decoded_then(argument<std::string>("desktop_set_server_url", a, "serverUrl")); }},
      {"desktop_session_get", task, [](App&, const Json&) { return not_available(); }},
      {"desktop_session_set", main_thread,
       [](App&, const Json& a) {
         return decoded_then(argument<std::string>("desktop_session_set", a, "token"), argument<Json>("desktop_session_set", a, "record"));
       }},
      {"desktop_session_clear", main_thread, [](App&, const Json&) { return not_available(); }},
      {"desktop_timer_report", main_thread,
       [](App&, const Json& a) {
         auto report = argument<Json>("desktop_timer_report", a, "report");
         if (!report) return Result<Json>(std::unexpected(report.error()));
         // A second check after the decoding above: that one only requires the key to be there as
         // JSON, this one that it reads as a timer report. Both failures name the argument
         // `report`.
         if (auto read = TimerReport::read(*report); !read) return Result<Json>(fail(invalid_argument("desktop_timer_report", "report", read.error().message)));
         return not_available();
       }},
      {"claude_code_status", main_thread, [](App&, const Json&) { return not_available(); }},
      {"claude_code_set_enabled", main_thread, [](App&, const Json& a) { return decoded_then(argument<bool>("claude_code_set_enabled", a, "enabled")); }},
      {"claude_code_set_merge_gap", main_thread,
       [](App&, const Json& a) { return decoded_then(argument<std::uint32_t>("claude_code_set_merge_gap", a, "minutes")); }},
      {"claude_code_set_project_folders", main_thread, [](App&, const Json&) { return not_available(); }},
      {"claude_code_ack", main_thread, [](App&, const Json&) { return not_available(); }},
      {"claude_code_pending", main_thread, [](App&, const Json&) { return not_available(); }},
  };
  return commands;
}

// Takes the invocation by value so that it can be moved into a task that outlives this call.
void handle(App& app, shell::Invocation invocation) {
  const Command* found = nullptr;
  for (const auto& command : table()) {
    // The loop runs on after a match, so with two entries of one name the later would win; the
    // names in the table are distinct.
    if (command.name == invocation.command) found = &command;
  }
  // An unknown name is answered too, so the caller is not left waiting for a reply.
  if (!found) {
    invocation.reply(fail("command {} not found", invocation.command));
    return;
  }
  if (found->runs_on == RunsOn::main_thread) {
    // Runs on the calling thread, so handle itself has to be called on the main thread for the
    // entry's main_thread to hold.
    invocation.reply(found->call(app, invocation.args));
    return;
  }
  // `found` points into the static table and stays valid. `app` is captured by reference and must
  // outlive the task, while the invocation is moved in because its arguments are read and its
  // reply sent only when the task runs.
  app.runtime.spawn([&app, found, invocation = std::move(invocation)] { invocation.reply(found->call(app, invocation.args)); });
}

}  // namespace wrenfield::commands
