/*
 * Carries out the pages' requests to open the app, change desktop settings and answer the away
 * question. Each body decodes its arguments first, and TRY returns a decoding error before
 * anything is changed. The work is then passed to the window, settings, away or server code, and
 * the reply is either JSON of the resulting settings or null.
 */
#include "away/away.h"
#include "commands/arguments.h"
#include "commands/bodies.h"
#include "config.h"
#include "windows/desktop_settings.h"
#include "windows/main_window.h"
#include "server_sync/server_change.h"

namespace wrenfield::commands {

Result<Json> open_app_cmd(App& app, const Arguments& args) {
  main_window::open_app(app, TRY(args.get_optional<std::string>("path")));
  return Json(nullptr);
}

Result<Json> toggle_autostart_cmd(App& app, const Arguments&) {
  // The page sends no value: the new state is the opposite of the one read here.
  set_autostart(app, !autostart_enabled(app));
  return Json(nullptr);
}

Result<Json> desktop_settings_get(App& app, const Arguments&) { return desktop_settings(app).to_json(); }

Result<Json> desktop_set_menu_bar(App& app, const Arguments& args) {
  return TRY(set_menu_bar(app, TRY(args.get<bool>("enabled")))).to_json();
}

Result<Json> desktop_set_open_at_login(App& app, const Arguments& args) {
  set_autostart(app, TRY(args.get<bool>("enabled")));
  // The settings are read after the change, so the reply shows the state it led to.
  return desktop_settings(app).to_json();
}

Result<Json> desktop_set_idle_threshold(App& app, const Arguments& args) {
  return TRY(set_idle_threshold(app, TRY(args.get<std::uint32_t>("minutes")))).to_json();
}

Result<Json> desktop_set_reminders(App& app, const Arguments& args) {
  const Json object = TRY(args.get_any("reminders"));
  // The error is not passed on with TRY, because args.invalid ties the parser's message to the
  // argument's name.
  auto reminders = parse_reminders(object);
  if (!reminders) return fail(args.invalid("reminders", reminders.error().message));
  return TRY(set_reminders(app, *reminders)).to_json();
}

Result<Json> away_answer(App& app, const Arguments& args) {
  const std::string choice = TRY(args.get<std::string>("choice"));
  // The match is exact, and an unknown choice is refused without calling away::answer.
  if (choice == "keep") away::answer(app, away::Choice::keep);
  else if (choice == "discard_continue") away::answer(app, away::Choice::discard_continue);
  else if (choice == "discard_stop") away::answer(app, away::Choice::discard_stop);
  else return fail(args.invalid("choice", "expected \"keep\", \"discard_continue\" or \"discard_stop\""));
  return Json(nullptr);
}

Result<Json> desktop_set_server_url(App& app, const Arguments& args) {
  const auto normalized = TRY(normalize_server_url(TRY(args.get<std::string>("serverUrl"))));
  // The reload comes last: if the address is refused or the change fails, TRY returns and the
  // window is left as it was.
  TRY(sync::change_server(app, normalized));
  main_window::reload_for_server_change(app);
  return Json(nullptr);
}

Result<Json> desktop_set_tray_clock(App& app, const Arguments& args) {
  return TRY(set_tray_clock_in_icon(app, TRY(args.get<bool>("enabled")))).to_json();
}

}  // namespace wrenfield::commands
