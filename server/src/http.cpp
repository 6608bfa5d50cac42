/*
 * Gives the routes their shared handling of requests and answers: writing JSON and errors, reading
 * a body in one of three encodings, and finding the caller from the token. read_body brings forms
 * and JSON to the same shape, one JSON object, so handlers read fields in one way. viewer_of ties
 * the token check to the store, so a valid token counts only while its user can be found.
 */
#include "http.h"

#include <fmt/format.h>

#include "core/json.h"
#include "core/utf8.h"
#include "schema.h"

namespace devserver {

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, const ApiError& error) { send_json(res, error.status, error.body()); }

Result<nlohmann::json> read_body(const httplib::Request& req) {
  const ApiError malformed = bad_request("Failed to load the submitted data due to invalid formatting.");
  // Form values become texts as JSON strings do, and like those they must be UTF-8.
  auto form = [&](const auto& fields, auto value_of) -> Result<nlohmann::json> {
    nlohmann::json body = nlohmann::json::object();
    // Values stay texts, so done=1 gives "1" and not a number, and a repeated name keeps its last
    // value.
    for (const auto& [name, field] : fields) {
      const std::string& value = value_of(field);
      if (!wrenfield::is_valid_utf8(name) || !wrenfield::is_valid_utf8(value)) return std::unexpected(malformed);
      body[name] = value;
    }
    return body;
  };
  const std::string type = req.get_header_value("Content-Type");
  if (type.starts_with("multipart/form-data")) return form(req.files, [](const auto& file) -> const std::string& { return file.content; });
  if (type.starts_with("application/x-www-form-urlencoded")) return form(req.params, [](const std::string& value) -> const std::string& { return value; });
  if (req.body.empty()) return nlohmann::json::object();
  if (!wrenfield::nesting_within(req.body))
    return std::unexpected(bad_request(fmt::format("The submitted data nests deeper than {} levels.", wrenfield::kMaxJsonDepth)));
  // Parse errors come back as a discarded value instead of an exception. Arrays and bare values
  // are refused too, since callers look fields up by name.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::unexpected(malformed);
  return body;
}

std::string viewer_of(const httplib::Request& req, const Auth& auth, Store& store) {
  std::string token = req.get_header_value("Authorization");
  if (token.starts_with("Bearer ")) token.erase(0, 7);
  if (token.empty()) return {};
  auto id = auth.verify(token);
  if (!id) return {};
  const Collection* users = find_collection("users");
  auto user = store.find(*users, *id);
  // `user` is a result around an optional: a store error and a missing user both give the empty
  // id.
  return user && *user ? *id : std::string();
}

bool is_loopback(const httplib::Request& req) {
  // The last form is how an IPv4 loopback client appears on an IPv6 socket.
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" || req.remote_addr == "::ffff:127.0.0.1";
}

}  // namespace devserver
