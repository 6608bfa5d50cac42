/*
 * Saves the address before touching the running session, so a failed write leaves both the current
 * server and the sign-in as they were.
 */
#include "server_sync/server_change.h"

#include "config.h"
#include "server_sync/session.h"

namespace wrenfield::sync {

Result<> change_server(App& app, const std::string& url) {
  AppState& state = app.app_state();
  TRY(rewrite_settings(state.settings_dir, [&](SavedConfig& saved) { saved.server_url = url; }));
  state.session.update([&](SessionSlot& slot) { slot.server_url = url; });
  sign_out(app);
  return {};
}

}  // namespace wrenfield::sync
