#pragma once
// What a server request needs, copied out of the session slot so no lock is held across it.

#include <memory>
#include <optional>
#include <string>

#include "server_sync/pb/http_client.h"
#include "state.h"

namespace wrenfield::sync {

struct Credentials {
  std::string server;
  std::string token;
  std::shared_ptr<HttpClient> http;

  // Nothing when signed out.
  static std::optional<Credentials> from(AppState& state, const SessionSlot& session) {
    if (!session.token) return std::nullopt;
    return Credentials{session.server_url, *session.token, state.http};
  }
  static std::optional<Credentials> from(AppState& state) { return from(state, state.session.get()); }
};

}  // namespace wrenfield::sync
