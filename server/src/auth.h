#pragma once
// Password hashes (argon2id) and auth tokens (JWT, HS256, signed with the data folder's secret).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "error.h"

namespace devserver {

class Auth {
 public:
  // Reads the signing secret from `dir`/secret, creating it on first start.
  static Result<Auth> load(const std::filesystem::path& dir, std::int64_t token_ttl_sec);

  // A token for the user, valid for the configured lifetime. Any thread.
  std::string issue(const std::string& user_id, const std::string& collection_id) const;
  // The user id of a token with a good signature and an `exp` ahead; nothing otherwise. Any thread.
  std::optional<std::string> verify(const std::string& token) const;

  static Result<std::string> hash_password(const std::string& password);
  // Whether `password` matches `hash`. Without a hash (no such account) a stand-in hash is
  // checked all the same, so that the answer takes as long either way.
  static bool check_password(const std::string& hash, const std::string& password);

 private:
  Auth(std::string secret, std::int64_t ttl) : secret_(std::move(secret)), ttl_(ttl) {}
  std::string sign(const std::string& signing_input) const;

  std::string secret_;
  std::int64_t ttl_;
};

}  // namespace devserver
