/*
 * Offers the timer over HTTP, with one GET for the current state and three POSTs that change it. A
 * request must yield a viewer before its body is read, and the operation's result or error becomes
 * the reply.
 */
#include "http.h"
#include "routes.h"

namespace devserver {

void add_timer_routes(httplib::Server& server, Context& ctx) {
  using Operation = Result<nlohmann::json> (Timer::*)(const std::string&, const nlohmann::json&);
  // The handler copies op but keeps a reference to ctx, so ctx must outlive the server.
  auto route = [&ctx](Operation op) {
    return [&ctx, op](const httplib::Request& req, httplib::Response& res) {
      const std::string viewer = viewer_of(req, ctx.auth, ctx.store);
      if (viewer.empty()) return send_error(res, unauthorized());
      auto body = read_body(req);
      if (!body) return send_error(res, body.error());
      auto result = (ctx.timer.*op)(viewer, *body);
      if (!result) return send_error(res, result.error());
      send_json(res, 200, *result);
    };
  };
  // Written out because current takes no body and so does not match Operation.
  server.Get("/api/nimbic/timer/current", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const std::string viewer = viewer_of(req, ctx.auth, ctx.store);
    if (viewer.empty()) return send_error(res, unauthorized());
    auto result = ctx.timer.current(viewer);
    if (!result) return send_error(res, result.error());
    send_json(res, 200, *result);
  });
  server.Post("/api/nimbic/timer/start", route(&Timer::start));
  server.Post("/api/nimbic/timer/stop", route(&Timer::stop));
  server.Post("/api/nimbic/timer/resume", route(&Timer::resume));
}

}  // namespace devserver
