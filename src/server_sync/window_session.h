#pragma once
// The shell's side of the session handoff with the main window's page.

#include <optional>

#include "app_handle.h"
#include "core/json.h"

namespace wrenfield::window_session {

inline constexpr const char* kEvent = "desktop-session";

// Any thread. {"token", "record": {"collectionName": "users", "email", "id"}}, or nothing unless
// both a token and a user are held.
std::optional<Json> session(App& app);

// Main thread. The page's session handed over: a new token for the same user replaces the token
// quietly; another user signs in. The same token, an empty token or an empty id change nothing.
void adopt(App& app, const std::string& token, const Json& record);

// Main thread. The page signed out: so does the shell, when signed in.
void clear(App& app);

}  // namespace wrenfield::window_session
