#pragma once
// The one HTTP client every server request shares: libcurl easy handles drawn from a pool, with
// connections, DNS answers and TLS sessions shared between them. Safe to use from any thread.
// `HttpStream` reads one long answer as it arrives over a connection of its own. Every libcurl
// call of the program lives in http_client.cpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace wrenfield {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;   // sent as JSON when present
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpTimeouts {
  std::chrono::milliseconds connect{10'000};
  // A request that moves no byte for this long is given up, so a silent server cannot leave a
  // command pending for ever. None for a stream that may rightly stay quiet.
  std::optional<std::chrono::seconds> stall = std::chrono::seconds(30);
};

class HttpClient {
 public:
  using Timeouts = HttpTimeouts;

  explicit HttpClient(Timeouts timeouts);
  HttpClient() : HttpClient(Timeouts{}) {}
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any thread. The answer whatever its status; a network error only when no answer arrived,
  // with libcurl's own description.
  Result<HttpResponse> send(const HttpRequest& request);

 private:
  struct Share;
  struct Pool;
  Timeouts timeouts_;
  std::unique_ptr<Share> share_;
  std::unique_ptr<Pool> pool_;
};

// One answer read as it arrives, for a stream that stays open. One thread drives it; any thread
// may `wake` it.
class HttpStream {
 public:
  enum class Step { open, ended, failed };

  // Starts `request`. An answer whose status is not a success, or whose content type does not
  // begin with `content_type`, fails the stream; otherwise its body goes to `on_bytes` as it comes.
  HttpStream(const HttpRequest& request, std::string content_type, std::function<void(std::string_view)> on_bytes);
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  // Moves the transfer on without waiting; `ended` only when the server closed it cleanly.
  Step step();
  // Waits until more arrives, `wake` is called or `timeout` passes.
  void wait(std::chrono::milliseconds timeout);
  // Any thread. Ends the current or the next `wait` at once.
  void wake();

 private:
  struct Transfer;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace wrenfield
