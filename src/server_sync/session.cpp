/*
 * Moves the session between the server, the saved copy and the shared state. Sign-in and start-up
 * restore both obtain a token and hand it to one install step, which starts the loading; sign-out
 * undoes this in the saved copy and the shared state alike. Both ends bump the session-change
 * counter after the slot is updated, so whoever wakes on it reads the new state.
 */
#include "server_sync/session.h"

#include "core/utf8.h"
#include "server_sync/auth_storage.h"
#include "server_sync/pb/pb.h"
#include "server_sync/projects.h"
#include "server_sync/server_change.h"
#include "server_sync/timer.h"

namespace wrenfield::sync {
namespace {

std::string trim(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

Json refused(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

}  // namespace

Json sign_in(App& app, const SignInInput& input, const std::function<void()>& server_changed) {
  AppState& state = app.app_state();
  const std::string email = trim(input.email);
  const std::string typed = trim(input.server_url);
  const std::string current = state.session.get().server_url;
  // An empty field means the current server, and trailing slashes alone don't make a typed address
  // a different one.
  const std::string target = typed.empty() ? current : trim_trailing_slashes(typed);

  if (target != current) {
    if (auto accepted = normalize_server_url(target); !accepted) return refused(accepted.error().message);
    // From here the old session is gone, and a failed sign-in below does not bring the old server
    // back.
    if (auto changed = change_server(app, target); !changed) return refused(changed.error().message);
    server_changed();
  }

  auto answer = pb::sign_in(*state.http, target, email, input.password);
  if (!answer) return refused(answer.error().message);
  const auth_storage::StoredSession stored{answer->token, str(answer->record, "id"), str(answer->record, "email"), target};
  // Saved before it is installed: when saving fails, the new token never reaches the shared state.
  if (auto saved = auth_storage::save(stored); !saved) {
    return refused(fmt::format("Signed in, but couldn't save the session: {}", saved.error().message));
  }
  apply_signed_in(app, stored.token, stored.id, stored.email);
  return Json{{"ok", true}};
}

void apply_signed_in(App& app, const std::string& token, const std::string& id, const std::string& email) {
  AppState& state = app.app_state();
  state.session.update([&](SessionSlot& slot) {
    slot.token = token;
    slot.user = User{id, email};
  });
  // Cleared before the load starts, so a list from an earlier session doesn't pass for this one's.
  state.projects_loaded.set(false);
  state.bump_session_changes();
  state.changes.bump(ChangeSignal::Kind::session);
  app.runtime.spawn([&app] {
    load_projects(app);
    refresh_timer(app);
  });
}

void restore_saved_session(App& app) {
  AppState& state = app.app_state();
  if (auto stored = auth_storage::load()) {
    const std::string server = state.session.get().server_url;
    if (stored->server != server) {
      // Issued by another server (the address changed since, or the item predates keeping it):
      // the token is never sent to this one, and the session ends.
      auth_storage::clear();
    } else if (auto refreshed = pb::auth_refresh(*state.http, server, stored->token); !refreshed) {
      // The server can't be reached: start signed in from the saved session all the same.
      apply_signed_in(app, stored->token, stored->id, stored->email);
    } else if (!*refreshed) {
      // The server refused the token. Nothing was installed yet, so dropping the saved copy is
      // enough.
      auth_storage::clear();
    } else {
      const auto& answer = **refreshed;
      apply_signed_in(app, answer.token, str(answer.record, "id"), str(answer.record, "email"));
    }
  }
  // Reached on every branch, also with nothing saved, so a waiter isn't left hanging.
  state.restore_finished->set(true);
  state.changes.bump();
}

void sign_out(App& app) {
  AppState& state = app.app_state();
  auth_storage::clear();
  state.session.update([](SessionSlot& slot) {
    slot.token.reset();
    slot.user.reset();
  });
  state.projects.set({});
  state.projects_loaded.set(false);
  state.timer.update([](TimerSlot& slot) {
    slot.entry.reset();
    slot.held.reset();
    slot.last_error.reset();
    slot.connected = false;
    slot.loading = false;
  });
  state.bump_session_changes();
  state.changes.bump(ChangeSignal::Kind::session);
}

}  // namespace wrenfield::sync
