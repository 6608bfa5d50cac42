#pragma once
// The one HTTP client every server request shares: libcurl easy handles drawn from a pool, with
// connections, DNS answers and TLS sessions shared between them. Safe to use from any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

class HttpClient {
 public:
  struct Timeouts {
    std::chrono::milliseconds connect{10'000};
    // A request that moves no byte for this long is given up, so a silent server cannot leave a
    // command pending for ever.
    std::chrono::seconds stall{30};
  };

  explicit HttpClient(Timeouts timeouts);
  HttpClient() : HttpClient(Timeouts{}) {}
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any thread. The answer whatever its status; an error only when no answer arrived, with
  // libcurl's own description.
  Result<HttpResponse> send(const HttpRequest& request);

 private:
  struct Share;
  void* take_handle();
  void give_back(void* handle);

  Timeouts timeouts_;
  std::unique_ptr<Share> share_;
  std::mutex pool_mutex_;
  std::vector<void*> idle_;
};

// Makes sure libcurl's global state is set up; any thread, any number of times.
void init_curl();

}  // namespace wrenfield
