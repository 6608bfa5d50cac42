/*
 * Builds the server from its options, registers its handlers and runs the listening loop. create
 * opens the store and loads the auth state before a server exists, so a failure comes back as an
 * error and a returned server is already configured. Both stop and refuse_for make
 * listen_after_bind return inside run. run then tells by stopping_ whether to finish or to sleep
 * until refuse_until_ and bind the same port again.
 */
#include "server.h"

#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "http.h"

namespace devserver {
namespace {

// Every open event stream holds one worker: the pool has a worker for each stream the hub lets
// open and as many again as ordinary requests need, so streams never starve requests.
constexpr std::size_t kRequestWorkers = 32;
constexpr std::size_t kWorkers = RealtimeHub::kMaxStreams + kRequestWorkers;
// Records are small; a larger body is refused before it is read.
constexpr std::size_t kMaxBodyBytes = 1 << 20;

}  // namespace

Result<std::unique_ptr<DevServer>> DevServer::create(const Options& options) {
  std::error_code ec;
  // The chain stops at an existing folder, whose permissions are then left as they are; owner-only
  // access is set just on a folder made here. The check of ec below covers whichever call ran
  // last.
  const bool created = !std::filesystem::exists(options.dir, ec) && std::filesystem::create_directories(options.dir, ec);
  if (created) std::filesystem::permissions(options.dir, std::filesystem::perms::owner_all, ec);
  if (ec) return std::unexpected(internal_error(fmt::format("couldn't create {}: {}", options.dir.string(), ec.message())));
  auto store = Store::open(options.dir / "data.db");
  if (!store) return std::unexpected(store.error());
  auto auth = Auth::load(options.dir, options.token_ttl_sec);
  if (!auth) return std::unexpected(auth.error());
  // The constructor is private, so make_unique can't reach it.
  std::unique_ptr<DevServer> server(new DevServer(options, std::move(*store), std::move(*auth)));
  server->configure();
  return server;
}

// Members are initialised in the order the class declares them, which must keep the store and the
// hub ahead of the records, timer and context that refer to them. The fault callback captures
// this, so the object must stay at one address; create hands it out behind a pointer.
DevServer::DevServer(const Options& options, std::unique_ptr<Store> store, Auth auth)
    : options_(options),
      store_(std::move(store)),
      auth_(std::move(auth)),
      records_(*store_, hub_),
      timer_(records_),
      context_{*store_, auth_, sign_in_limits_, hub_, records_, timer_},
      faults_(hub_, [this](std::chrono::milliseconds d) { refuse_for(d); }) {}

void DevServer::configure() {
  // httplib calls this each time it starts listening and deletes the pool afterwards, so each
  // round of the loop in run gets new workers.
  http_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // Under test, a connection serves one request, so that refusing connections also refuses the
  // clients that would otherwise keep talking over an open one.
  http_.set_keep_alive_max_count(options_.test_faults ? 1 : 100);
  http_.set_payload_max_length(kMaxBodyBytes);
  http_.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  // The exception's text goes to stderr alone and the client gets a fixed message. Something
  // thrown that isn't a std::exception is logged as an unknown error.
  http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "[wrenfield-devserver] request failed: %s\n", what.c_str());
    send_error(res, bad_request("Something went wrong while processing your request."));
  });
  http_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // A body already present is an answer that a handler wrote, and it stays. An empty one, as for
    // an unknown path, gets an error in the API's JSON form.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 404) send_error(res, not_found());
    else if (res.status == 413) send_error(res, too_large());
    else send_error(res, ApiError{res.status, "Something went wrong.", nlohmann::json::object()});
    return httplib::Server::HandlerResponse::Handled;
  }));
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A chunked body has no length to check before it is read whole: only sized bodies come in.
    if (req.has_header("Transfer-Encoding")) {
      // The body is left unread, so the client is told not to reuse this connection.
      res.set_header("Connection", "close");
      send_error(res, too_large());
      return httplib::Server::HandlerResponse::Handled;
    }
    return options_.test_faults ? faults_.apply(req, res) : httplib::Server::HandlerResponse::Unhandled;
  });
  if (options_.test_faults) faults_.add_routes(http_);
  http_.Options(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Methods", "GET,HEAD,PUT,PATCH,POST,DELETE");
    // Under the CORS rules a wildcard doesn't cover the Authorization header, so the names the
    // browser asks for are echoed back.
    const std::string wanted = req.get_header_value("Access-Control-Request-Headers");
    res.set_header("Access-Control-Allow-Headers", wanted.empty() ? "*" : wanted);
    res.set_header("Access-Control-Max-Age", "86400");
    res.set_header("Vary", "Origin");
    res.status = 204;
  });
  http_.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, {{"code", 200}, {"message", "API is healthy."}, {"data", nlohmann::json::object()}});
  });
  add_auth_routes(http_, context_);
  add_record_routes(http_, context_);
  add_realtime_routes(http_, context_);
  add_timer_routes(http_, context_);
}

// The deadline is set before the server stops, because run reads it as soon as listening ends.
// Streams are closed first since each holds a worker, and listening ends only when the workers are
// done.
void DevServer::refuse_for(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(refuse_mutex_);
    refuse_until_ = std::chrono::steady_clock::now() + duration;
  }
  hub_.close_all();
  http_.stop();
}

void DevServer::stop() {
  // Set before the server stops, or run could take the end of listening for a pause and bind
  // again.
  stopping_ = true;
  hub_.close_all();
  http_.stop();
}

Result<void> DevServer::run() {
  // With port 0 the system picks a free port; it is kept here so that a later bind reuses the
  // address already printed.
  int port = options_.port;
  if (port == 0) {
    port = http_.bind_to_any_port(options_.host);
    if (port < 0) return std::unexpected(internal_error(fmt::format("couldn't listen on {}", options_.host)));
  } else if (!http_.bind_to_port(options_.host, port)) {
    return std::unexpected(internal_error(fmt::format("couldn't listen on {}:{}", options_.host, port)));
  }
  std::printf("Server started at http://%s:%d\n", options_.host.c_str(), port);
  // Output to a pipe is buffered, so without the flush a program waiting for this line might not
  // see it.
  std::fflush(stdout);
  while (true) {
    http_.listen_after_bind();
    if (stopping_) return {};
    std::chrono::steady_clock::time_point until;
    {
      std::lock_guard lock(refuse_mutex_);
      until = refuse_until_;
    }
    std::this_thread::sleep_until(until);
    // The port may linger for a moment after the old socket closed.
    bool bound = false;
    // Tries for about five seconds, 100 times 50 ms, and gives up early when stop is called.
    for (int attempt = 0; attempt < 100 && !bound && !stopping_; ++attempt) {
      bound = http_.bind_to_port(options_.host, port);
      if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (stopping_) return {};
    if (!bound) return std::unexpected(internal_error(fmt::format("couldn't listen again on {}:{}", options_.host, port)));
  }
}

}  // namespace devserver
