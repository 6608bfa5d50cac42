/*
 * Runs HTTP transfers on libcurl in two ways. HttpClient::send takes an easy handle from the pool,
 * blocks until the transfer is done and gives the handle back, with caches reached through one
 * share object. HttpStream has an easy and a multi handle of its own, and its owner alternates
 * step and wait until the answer ends or fails. Both go through set_up for the options they have
 * in common and differ in the write callback, which collects the body or passes it on.
 */
#include "server_sync/pb/http_client.h"

#include <array>
#include <cstring>

#include <curl/curl.h>

namespace wrenfield {
namespace {

void init_curl() {
  // Both HttpClient and HttpStream call this before any other libcurl function, so whichever is
  // built first does the global setup.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Multi = std::unique_ptr<CURLM, MultiCleanup>;

// libcurl keeps only the pointer to this list, so it must live until the transfer ends. Copying is
// deleted because two owners would free it twice.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

using WriteFunction = std::size_t (*)(char*, std::size_t, std::size_t, void*);

// Everything a request sets on its handle; `headers` and `request` must outlive the transfer.
void set_up(CURL* easy, const HttpRequest& request, HeaderList& headers, const HttpTimeouts& timeouts,
            WriteFunction write, void* sink, char* error_buffer) {
  for (const auto& header : request.headers) headers.add(header);
  if (request.body) headers.add("Content-Type: application/json");
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Names the verb outright. POSTFIELDS alone would make the request a POST, so a PATCH with a
  // body depends on this line.
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "GET") curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  if (request.body) {
    // libcurl does not copy these bytes; it reads them from `request` during the transfer. The
    // explicit size means their length is not sought by looking for a terminating null.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  } else if (request.method == "POST") {
    // A POST without a body still has to announce a length of zero, as when auth_refresh sends
    // none.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // Keeps libcurl from using signals for its timeouts, which does not mix with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  if (timeouts.stall) {
    // Less than 1 byte per second for the whole stall time, 30 seconds by default, ends the
    // transfer with a timeout error.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall->count()));
  }
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
}

// The buffer holds the more precise text but can stay empty, and then the general text for the
// code is used.
Error transfer_error(CURLcode code, const char* error_buffer) {
  return Error(ErrorKind::network, error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code)));
}

// Returning any other number than the bytes handed over would make libcurl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

struct HttpClient::Share {
  CURLSH* handle = nullptr;
  // One mutex for each kind of shared data, indexed by the kind libcurl passes to the callbacks.
  // Shared and exclusive access are locked alike.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Share() {
    handle = curl_share_init();
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
      static_cast<Share*>(self)->locks[data].lock();
    });
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* self) {
      static_cast<Share*>(self)->locks[data].unlock();
    });
    // The callbacks get this address back, so a Share must stay where it was built; HttpClient
    // holds it by unique_ptr.
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Share() { curl_share_cleanup(handle); }
};

// Idle handles keep their connections' state between requests.
struct HttpClient::Pool {
  std::mutex mutex;
  std::vector<Easy> idle;

  Easy take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        Easy easy = std::move(idle.back());
        idle.pop_back();
        return easy;
      }
    }
    // Made outside the lock. The pool therefore grows to the largest number of requests that ran
    // at once and shrinks only when it is destroyed.
    return Easy(curl_easy_init());
  }
  void give_back(Easy easy) {
    // Drops the options, among them pointers to the finished request's headers, body and buffers,
    // but keeps live connections. It must happen before another thread can take the handle.
    curl_easy_reset(easy.get());
    std::lock_guard lock(mutex);
    idle.push_back(std::move(easy));
  }
};

// The comma expression runs init_curl before Share makes its handle. pool_ is declared after
// share_, so the idle handles that use the share are cleaned up before it is.
HttpClient::HttpClient(Timeouts timeouts)
    : timeouts_(timeouts), share_((init_curl(), std::make_unique<Share>())), pool_(std::make_unique<Pool>()) {}

HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  Easy easy = pool_->take();
  if (!easy) return fail(ErrorKind::network, "couldn't start an HTTP request");

  HttpResponse response;
  std::array<char, CURL_ERROR_SIZE> error{};
  HeaderList headers;
  set_up(easy.get(), request, headers, timeouts_, append_body, &response.body, error.data());
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_->handle);

  const CURLcode code = curl_easy_perform(easy.get());
  // Read before give_back, whose reset wipes the handle's transfer data. A 404 or 500 is still
  // CURLE_OK here and is returned as a response.
  if (code == CURLE_OK) curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  pool_->give_back(std::move(easy));
  if (code != CURLE_OK) return fail(transfer_error(code, error.data()));
  return response;
}

// Destruction runs from the bottom up, so both libcurl handles go before the request, headers and
// error buffer they point to.
struct HttpStream::Transfer {
  HttpRequest request;
  std::string content_type;
  std::function<void(std::string_view)> on_bytes;
  HeaderList headers;
  std::array<char, CURL_ERROR_SIZE> error{};
  Easy easy;
  Multi multi;
  bool checked = false;
  bool refused = false;

  // The answer's status and type are known with its first bytes.
  static std::size_t receive(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    if (!transfer.checked) {
      transfer.checked = true;
      long status = 0;
      char* type = nullptr;
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_TYPE, &type);
      // The type is compared as a prefix, so "text/event-stream; charset=utf-8" satisfies
      // "text/event-stream".
      if (status < 200 || status > 299 || !std::string_view(type ? type : "").starts_with(transfer.content_type)) {
        transfer.refused = true;
        // Taking 0 bytes of a chunk makes libcurl abort; `refused` tells step why.
        return 0;
      }
    }
    transfer.on_bytes(std::string_view(data, size * count));
    return size * count;
  }
};

HttpStream::HttpStream(const HttpRequest& request, std::string content_type, std::function<void(std::string_view)> on_bytes)
    : transfer_(std::make_unique<Transfer>()) {
  init_curl();
  auto& t = *transfer_;
  t.request = request;
  t.content_type = std::move(content_type);
  t.on_bytes = std::move(on_bytes);
  t.easy.reset(curl_easy_init());
  t.multi.reset(curl_multi_init());
  // `t` lives on the heap and HttpStream cannot be copied, so the address given as sink stays
  // valid. The stall limit is off, but the default connect timeout still applies.
  set_up(t.easy.get(), t.request, t.headers, HttpTimeouts{.stall = std::nullopt}, Transfer::receive, &t, t.error.data());
  curl_multi_add_handle(t.multi.get(), t.easy.get());
}

// libcurl wants the easy handle detached before either handle is cleaned up.
HttpStream::~HttpStream() { curl_multi_remove_handle(transfer_->multi.get(), transfer_->easy.get()); }

HttpStream::Step HttpStream::step() {
  auto& t = *transfer_;
  int running = 0;
  curl_multi_perform(t.multi.get(), &running);
  if (t.refused) return Step::failed;
  if (running > 0) return Step::open;
  CURLcode result = CURLE_OK;
  int left = 0;
  // libcurl hands out the completion message once, so the owner should act on the first result
  // other than `open` and stop stepping.
  while (CURLMsg* info = curl_multi_info_read(t.multi.get(), &left)) {
    if (info->msg == CURLMSG_DONE) result = info->data.result;
  }
  return result == CURLE_OK ? Step::ended : Step::failed;
}

void HttpStream::wait(std::chrono::milliseconds timeout) {
  // Unlike curl_multi_wait, this sleeps for the timeout even when there is no socket to watch, and
  // curl_multi_wakeup can interrupt it.
  curl_multi_poll(transfer_->multi.get(), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
}

void HttpStream::wake() { curl_multi_wakeup(transfer_->multi.get()); }

}  // namespace wrenfield
