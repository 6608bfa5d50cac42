/*
 * Connects the realtime hub to HTTP. A GET opens an event stream whose first message carries the
 * client id, and a POST with that id then sets what the stream listens to. The stream's callback
 * loops through hub.next(), while its release callback gives the slot back.
 */
#include "http.h"
#include "routes.h"

namespace devserver {
namespace {

// A comment line now and then lets a stream notice a client that went away without a word.
constexpr std::chrono::seconds kKeepAlive{15};

}  // namespace

void add_realtime_routes(httplib::Server& server, Context& ctx) {
  server.Get("/api/realtime", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto connected = ctx.hub.connect(req.remote_addr);
    if (!connected) return send_error(res, connected.error());
    auto client = std::move(*connected);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    // Both callbacks hold the client pointer, so it outlives this handler; the hub is held by
    // reference and must outlive the server. The second callback runs when the response ends, for
    // whatever reason, and frees the place counted by connect().
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub = ctx.hub, client](std::size_t, httplib::DataSink& sink) {
          auto message = hub.next(client, kKeepAlive);
          if (!message) {
            sink.done();
            return true;
          }
          if (message->empty()) return sink.write(":\n\n", 3);
          return sink.write(message->data(), message->size());
        },
        [&hub = ctx.hub, client](bool) { hub.disconnect(client->id); });
  });

  server.Post("/api/realtime", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_body(req);
    if (!body) return send_error(res, body.error());
    // The defaults are JSON values, so a field of the wrong type arrives here unconverted and gets
    // a field error instead of throwing.
    const auto client_id = body->value("clientId", nlohmann::json(""));
    const auto subscriptions = body->value("subscriptions", nlohmann::json::array());
    nlohmann::json errors = nlohmann::json::object();
    if (!client_id.is_string() || client_id.get<std::string>().empty())
      errors["clientId"] = field_error("validation_required", "Cannot be blank.");
    std::vector<std::string> topics;
    if (subscriptions.is_array()) {
      // An empty list or null passes with no topics, which clears the client's subscriptions.
      for (const auto& s : subscriptions)
        if (s.is_string()) topics.push_back(s.get<std::string>());
        else errors["subscriptions"] = field_error("validation_invalid_value", "Must be a list of texts.");
    } else if (!subscriptions.is_null()) {
      errors["subscriptions"] = field_error("validation_invalid_value", "Must be a list of texts.");
    }
    if (!errors.empty()) return send_error(res, bad_request("Failed to load the submitted data.", errors));
    auto done = ctx.hub.subscribe(client_id.get<std::string>(), viewer_of(req, ctx.auth, ctx.store), std::move(topics));
    if (!done) return send_error(res, done.error());
    res.status = 204;
  });
}

}  // namespace devserver
