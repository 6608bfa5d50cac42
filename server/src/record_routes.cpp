/*
 * Maps the record URLs to the calls of ctx.records. Each handler finds the collection from the
 * path, reads the parameters or body, works out the viewer and passes the result to answer(),
 * which writes either the error or the success reply. A handler that has already sent an error
 * returns at once, so a request gets one reply.
 */
#include <charconv>

#include "http.h"
#include "routes.h"

namespace devserver {
namespace {

// A number that is malformed or out of range counts as absent: "page=2x" gives the fallback, not
// 2.
std::int64_t int_param(const httplib::Request& req, const char* name, std::int64_t fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  std::int64_t value = fallback;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() ? value : fallback;
}

// On null the 404 is already written to the response, so the caller must return without answering
// again.
const Collection* collection_of(const httplib::Request& req, httplib::Response& res) {
  const Collection* c = find_collection(req.matches[1].str());
  if (!c) send_error(res, ApiError{404, "Missing collection context.", nlohmann::json::object()});
  return c;
}

// A void result has no value to send, so it becomes a 204 and ignores the status argument; if
// constexpr keeps the other branch from being compiled for it.
template <class T>
void answer(httplib::Response& res, const Result<T>& result, int status = 200) {
  if (!result) return send_error(res, result.error());
  if constexpr (std::is_same_v<T, void>) res.status = 204;
  else send_json(res, status, *result);
}

}  // namespace

void add_record_routes(httplib::Server& server, Context& ctx) {
  // Group 1 is the collection and group 2 the record id. Neither can contain a slash, so the two
  // patterns don't overlap.
  const std::string list_path = R"(/api/collections/([^/]+)/records)";
  const std::string one_path = R"(/api/collections/([^/]+)/records/([^/]+))";

  server.Get(list_path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = collection_of(req, res);
    if (!c) return;
    ListParams p;
    p.page = int_param(req, "page", 1);
    p.per_page = int_param(req, "perPage", 30);
    p.sort = req.get_param_value("sort");
    p.filter = req.get_param_value("filter");
    p.expand = req.get_param_value("expand");
    p.fields = req.get_param_value("fields");
    const std::string skip = req.get_param_value("skipTotal");
    p.skip_total = skip == "1" || skip == "true";
    answer(res, ctx.records.list(*c, p, viewer_of(req, ctx.auth, ctx.store)));
  });
  server.Get(one_path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = collection_of(req, res);
    if (!c) return;
    answer(res, ctx.records.view(*c, req.matches[2].str(), viewer_of(req, ctx.auth, ctx.store),
                                 req.get_param_value("expand"), req.get_param_value("fields")));
  });
  server.Post(list_path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = collection_of(req, res);
    if (!c) return;
    auto body = read_body(req);
    if (!body) return send_error(res, body.error());
    const std::string viewer = viewer_of(req, ctx.auth, ctx.store);
    auto created = ctx.records.create(*c, *body, viewer);
    // create() returns the record without expansions, so it is presented a second time when they
    // are asked for. A new user is shown the record as themselves, because the request that signs
    // up usually has no viewer and the email would be removed.
    if (created && req.has_param("expand"))
      created = ctx.records.present(*c, *created, c->auth ? created->value("id", "") : viewer, req.get_param_value("expand"));
    answer(res, created);
  });
  server.Patch(one_path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = collection_of(req, res);
    if (!c) return;
    auto body = read_body(req);
    if (!body) return send_error(res, body.error());
    const std::string viewer = viewer_of(req, ctx.auth, ctx.store);
    auto updated = ctx.records.update(*c, req.matches[2].str(), *body, viewer);
    // Expansion comes after the update, so it follows the relations as they were just stored.
    if (updated && req.has_param("expand"))
      updated = ctx.records.present(*c, *updated, viewer, req.get_param_value("expand"));
    answer(res, updated);
  });
  server.Delete(one_path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const Collection* c = collection_of(req, res);
    if (!c) return;
    answer(res, ctx.records.remove(*c, req.matches[2].str(), viewer_of(req, ctx.auth, ctx.store)));
  });
}

}  // namespace devserver
