#pragma once
// What every route shares: JSON answers, PocketBase's error body, request bodies, the caller's token.
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "auth.h"
#include "error.h"
#include "store.h"

namespace devserver {

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
void send_error(httplib::Response& res, const ApiError& error);

// The body as a JSON object: JSON, a urlencoded form or a multipart form; an empty body is {}.
Result<nlohmann::json> read_body(const httplib::Request& req);

// The id of the user whose valid token the request carries in "Authorization" (raw, or after
// "Bearer "); empty when there is none, it is forged or expired, or the user is gone.
std::string viewer_of(const httplib::Request& req, const Auth& auth, Store& store);

bool is_loopback(const httplib::Request& req);

}  // namespace devserver
