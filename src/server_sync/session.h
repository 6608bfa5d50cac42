#pragma once
// The signed-in session: sign-in from the popover, the saved session restored at start-up, the
// session installed in the shared state, and sign-out.

#include <functional>
#include <string>

#include "app_handle.h"
#include "core/json.h"
#include "domain.h"

namespace wrenfield::sync {

// Any thread but the main one (it waits for the server). Answers {"ok": true} or
// {"ok": false, "error": text}. A typed server that differs from the current one replaces it
// first (signed out), and `server_changed` then runs before the sign-in request is sent.
Json sign_in(App& app, const SignInInput& input, const std::function<void()>& server_changed);

// Any thread. Installs the session, then loads the projects and refreshes the timer in the
// background.
void apply_signed_in(App& app, const std::string& token, const std::string& id, const std::string& email);

// A worker thread, once at start-up. Ends by raising the restore-finished signal.
void restore_saved_session(App& app);

// Any thread. Forgets the session (and the saved one) and clears what it showed.
void sign_out(App& app);

}  // namespace wrenfield::sync
