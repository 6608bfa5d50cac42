/*
 * Signs users in with an identity and password, renews a valid token, and tells sign-in pages
 * which methods exist. Each route first resolves the collection named in the path and stops if it
 * has no auth. A password sign-in then passes the field checks, the limiter, the credential lookup
 * and the hash check, in that order, and its outcome is fed back to the limiter. Both token routes
 * end in send_auth, so their answers have the same shape.
 */
#include "clock.h"
#include "http.h"
#include "routes.h"

namespace devserver {
namespace {

// Null means the 404 is already written to `res`, so a caller must return at once without
// answering again.
const Collection* auth_collection_of(const httplib::Request& req, httplib::Response& res) {
  const Collection* c = find_collection(req.matches[1].str());
  if (!c || !c->auth) {
    send_error(res, ApiError{404, "Missing or invalid auth collection context.", nlohmann::json::object()});
    return nullptr;
  }
  return c;
}

// The sign-in answer: a fresh token and the user's own record.
void send_auth(httplib::Response& res, Context& ctx, const httplib::Request& req, const Collection& c,
               const std::string& user_id) {
  auto record = ctx.records.view(c, user_id, user_id, req.get_param_value("expand"), {});
  // A record that can't be read ends the request here, before a token is issued.
  if (!record) return send_error(res, record.error());
  send_json(res, 200, {{"token", ctx.auth.issue(user_id, c.id)}, {"record", *record}});
}

}  // namespace

void add_auth_routes(httplib::Server& server, Context& ctx) {
  server.Post(R"(/api/collections/([^/]+)/auth-with-password)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = auth_collection_of(req, res);
    if (!c) return;
    auto body = read_body(req);
    if (!body) return send_error(res, body.error());
    // The default is a JSON value so that `value` returns whatever type was sent: {"identity": 5}
    // then gets a field error below instead of an exception for the wrong type.
    const auto identity = body->value("identity", nlohmann::json(""));
    const auto password = body->value("password", nlohmann::json(""));
    nlohmann::json errors = nlohmann::json::object();
    for (const auto& [key, value] : {std::pair{"identity", identity}, std::pair{"password", password}})
      if (!value.is_string() || value.get<std::string>().empty())
        errors[key] = field_error("validation_required", "Cannot be blank.");
    if (!errors.empty()) return send_error(res, bad_request("Failed to authenticate.", errors));
    const std::string& account = identity.get_ref<const std::string&>();
    // Checked before the lookup and the argon2id hash, so a client that must wait costs neither. A
    // wait of 0 lets the attempt through.
    if (const auto wait = ctx.sign_in_limits.wait_seconds(req.remote_addr, account, now_ms()); wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      return send_error(res, ApiError{429, "Too many failed sign-ins. Try again later.", nlohmann::json::object()});
    }
    auto found = ctx.store.credentials(account);
    if (!found) return send_error(res, found.error());
    const std::string no_hash;
    if (!Auth::check_password(*found ? (*found)->password_hash : no_hash, password.get<std::string>())) {
      // A wrong password and an unknown account both end here, counted alike and given the same
      // answer.
      ctx.sign_in_limits.failed(req.remote_addr, account, now_ms());
      return send_error(res, bad_request("Failed to authenticate."));
    }
    ctx.sign_in_limits.succeeded(account);
    send_auth(res, ctx, req, *c, (*found)->user_id);
  });
  // Sign-in pages ask which methods exist; here only e-mail and password do.
  server.Get(R"(/api/collections/([^/]+)/auth-methods)", [](const httplib::Request& req, httplib::Response& res) {
    if (!auth_collection_of(req, res)) return;
    send_json(res, 200,
              {{"password", {{"enabled", true}, {"identityFields", {"email"}}}},
               {"oauth2", {{"enabled", false}, {"providers", nlohmann::json::array()}}},
               {"mfa", {{"enabled", false}, {"duration", 0}}},
               {"otp", {{"enabled", false}, {"duration", 0}}}});
  });
  server.Post(R"(/api/collections/([^/]+)/auth-refresh)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = auth_collection_of(req, res);
    if (!c) return;
    const std::string viewer = viewer_of(req, ctx.auth, ctx.store);
    if (viewer.empty()) return send_error(res, unauthorized());
    send_auth(res, ctx, req, *c, viewer);
  });
}

}  // namespace devserver
