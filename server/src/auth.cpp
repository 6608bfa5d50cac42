/*
 * Issues and checks signed login tokens, and hashes and checks passwords. Loading reads the
 * signing secret from a directory, or makes and stores one, and the resulting object keeps it with
 * the token lifetime. Issuing and verifying both go through the same signing step, so a token
 * verifies just as long as the secret stays the same. Passwords use neither secret nor lifetime:
 * each hash carries its own random salt and cost settings. Failures to load or hash come back as
 * errors, while a refused token is simply an empty result.
 */
#include "auth.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <argon2.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "clock.h"

namespace devserver {
namespace {

constexpr std::uint32_t kArgonTime = 2;
constexpr std::uint32_t kArgonMemoryKiB = 19 * 1024;
constexpr std::uint32_t kArgonLanes = 1;
constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kHashLen = 32;

std::string base64url(const unsigned char* data, std::size_t len) {
  // The extra byte is for the NUL that EVP_EncodeBlock appends. For 32 bytes the buffer is 4 * 11
  // + 1 = 45, the call returns 44, and dropping one '=' leaves 43 characters.
  std::string out(4 * ((len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}
std::string base64url(const std::string& s) { return base64url(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }

std::optional<std::string> base64url_decode(std::string s) {
  for (char& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (s.size() % 4) s += '=';
  std::string out(s.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "YQ" padded to "YQ==" gives 3, and taking off 2
  // leaves the one real byte.
  std::size_t pad = 0;
  for (auto it = s.rbegin(); it != s.rend() && *it == '='; ++it) ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string hex(const unsigned char* data, std::size_t len) {
  std::string out;
  for (std::size_t i = 0; i < len; ++i) out += fmt::format("{:02x}", data[i]);
  return out;
}

// Written whole under a temporary name, then renamed, so a crash never leaves half a secret.
Result<void> write_private_file(const std::filesystem::path& path, const std::string& content) {
  const auto tmp = path.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(internal_error(fmt::format("couldn't write {}", tmp)));
  // A short write counts as failure, and the data is flushed before the rename so that the final
  // name doesn't come to point at unwritten content.
  const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0)
    return std::unexpected(internal_error(fmt::format("couldn't write {}", path.string())));
  return {};
}

}  // namespace

Result<Auth> Auth::load(const std::filesystem::path& dir, std::int64_t token_ttl_sec) {
  const auto path = dir / "secret";
  std::ifstream in(path);
  std::string secret;
  if (in) std::getline(in, secret);
  // A missing file leaves the string empty and so takes this path too. Replacing a secret ends
  // every token signed with the old one.
  if (secret.size() < 32) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::unexpected(internal_error("couldn't make a token secret"));
    secret = hex(bytes, sizeof bytes);
    if (auto r = write_private_file(path, secret + "\n"); !r) return std::unexpected(r.error());
  }
  return Auth(secret, token_ttl_sec);
}

std::string Auth::sign(const std::string& signing_input) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The key is the secret's text as stored, 64 hex characters when made here, not the 32 bytes
  // they spell.
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size(), mac, &len);
  return base64url(mac, len);
}

std::string Auth::issue(const std::string& user_id, const std::string& collection_id) const {
  const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  const nlohmann::json payload = {{"collectionId", collection_id},
                                  {"exp", now_ms() / 1000 + ttl_},
                                  {"id", user_id},
                                  {"refreshable", true},
                                  {"type", "auth"}};
  const std::string input = base64url(header.dump()) + "." + base64url(payload.dump());
  return input + "." + sign(input);
}

std::optional<std::string> Auth::verify(const std::string& token) const {
  const auto first = token.find('.');
  // Without a first dot the search starts at npos and finds nothing; adding 1 would wrap round to
  // 0.
  const auto second = token.find('.', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  const std::string input = token.substr(0, second);
  // The signature is recomputed with HMAC-SHA256 whatever the header claims, as the header is
  // never parsed.
  const std::string expected = sign(input);
  const std::string given = token.substr(second + 1);
  // CRYPTO_memcmp needs equal lengths, and its running time doesn't reveal where the first
  // difference lies.
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
    return std::nullopt;
  const auto payload_text = base64url_decode(token.substr(first + 1, second - first - 1));
  if (!payload_text) return std::nullopt;
  const auto payload = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!payload.is_object() || payload.value("type", "") != "auth") return std::nullopt;
  const auto exp = payload.find("exp");
  // A token expires at the very second named: with exp 100 it passes at 99,999 ms and is refused
  // at 100,000 ms.
  if (exp == payload.end() || !exp->is_number() || exp->get<double>() <= static_cast<double>(now_ms()) / 1000.0)
    return std::nullopt;
  const auto id = payload.find("id");
  if (id == payload.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

Result<std::string> Auth::hash_password(const std::string& password) {
  unsigned char salt[kSaltLen];
  if (RAND_bytes(salt, sizeof salt) != 1) return std::unexpected(internal_error("couldn't make a password salt"));
  const std::size_t len = argon2_encodedlen(kArgonTime, kArgonMemoryKiB, kArgonLanes, kSaltLen, kHashLen, Argon2_id);
  std::string encoded(len, '\0');
  const int rc = argon2id_hash_encoded(kArgonTime, kArgonMemoryKiB, kArgonLanes, password.data(), password.size(), salt,
                                       sizeof salt, kHashLen, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return std::unexpected(internal_error(fmt::format("couldn't hash the password: {}", argon2_error_message(rc))));
  // The length from argon2_encodedlen includes the terminating NUL, which must not stay in the
  // string.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

// An empty hash stands for no account. It still costs a verification, so response time doesn't
// tell whether the account exists.
bool Auth::check_password(const std::string& hash, const std::string& password) {
  // Made once, with the same cost as every stored hash; what it was made from matters not.
  static const std::string stand_in = hash_password("no account has this password").value_or("");
  const std::string& checked = hash.empty() ? stand_in : hash;
  const bool matches = argon2id_verify(checked.c_str(), password.data(), password.size()) == ARGON2_OK;
  return matches && !hash.empty();
}

}  // namespace devserver
