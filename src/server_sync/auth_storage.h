#pragma once
// The saved session: one Secret Service item (service = the bundle identifier, account
// "pb_auth") whose secret is {"token", "record": {"id", "email"}, "serverUrl"}. Never a
// plain-text file.
//
// The credential store can block (an unlock prompt), so every operation runs on one worker
// thread of its own, in the order asked; callers on the main thread use the ones that return at
// once.

#include <string>

#include "core/error.h"
#include "core/json.h"

namespace wrenfield::auth_storage {

struct StoredSession {
  std::string token;
  std::string id;
  std::string email;
  std::string server;  // the server that issued the token, the only one it is ever sent to

  Json to_json() const;
  // Both "token" (a string) and "record" (an object) are required; id, email and the server are
  // read leniently (empty when missing, as in items saved before the server was kept).
  static Result<StoredSession> read(const Json& value);
  bool operator==(const StoredSession&) const = default;
};

// Waits. The stored session, or why there is none (no item, store unavailable, malformed secret).
Result<StoredSession> load();

// Waits. Fails with the credential store's error.
Result<> save(const StoredSession& session);

// Returns at once; a failure goes to standard error as
// "[wrenfield] couldn't save the session to the Keychain: …".
void save_in_background(StoredSession session);

// Returns at once; every failure, a missing item included, is ignored.
void clear();

}  // namespace wrenfield::auth_storage
