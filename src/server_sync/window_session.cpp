#include "server_sync/window_session.h"

#include "domain.h"
#include "server_sync/auth_storage.h"
#include "server_sync/session.h"

namespace wrenfield::window_session {

std::optional<Json> session(App& app) {
  const SessionSlot slot = app.app_state().session.get();
  if (!slot.token || !slot.user) return std::nullopt;
  return Json{{"token", *slot.token},
              {"record", Json{{"collectionName", "users"}, {"email", slot.user->email}, {"id", slot.user->id}}}};
}

void adopt(App& app, const std::string& token, const Json& record) {
  const std::string id = str(record, "id");
  const std::string email = str(record, "email");
  if (id.empty() || token.empty()) return;

  AppState& state = app.app_state();
  std::optional<bool> same_user = state.session.update([&](const SessionSlot& slot) -> std::optional<bool> {
    if (slot.token == token) return std::nullopt;
    return slot.token.has_value() && slot.user && slot.user->id == id;
  });
  if (!same_user) return;  // the echo of our own session

  // The page signs in to the server the shell uses: the window is rebuilt whenever it changes.
  auth_storage::save_in_background({token, id, email, state.session.get().server_url});
  if (*same_user) {
    // The page refreshed its token: keep it, tell nobody.
    state.session.update([&](SessionSlot& slot) { slot.token = token; });
  } else {
    sync::apply_signed_in(app, token, id, email);
  }
}

void clear(App& app) {
  if (app.app_state().session.get().token) sync::sign_out(app);
}

}  // namespace wrenfield::window_session
