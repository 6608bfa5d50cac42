#pragma once
// The HTTP server: every route group, CORS, fault injection, and the listening loop.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include <httplib.h>

#include "auth.h"
#include "faults.h"
#include "options.h"
#include "realtime.h"
#include "records.h"
#include "routes.h"
#include "sign_in_limits.h"
#include "store.h"
#include "timer.h"

namespace devserver {

class DevServer {
 public:
  static Result<std::unique_ptr<DevServer>> create(const Options& options);

  // Listens until `stop`; prints the address once it accepts connections. Main thread.
  Result<void> run();
  // Any thread.
  void stop();

 private:
  DevServer(const Options& options, std::unique_ptr<Store> store, Auth auth);
  void configure();
  void refuse_for(std::chrono::milliseconds duration);

  Options options_;
  std::unique_ptr<Store> store_;
  Auth auth_;
  SignInLimits sign_in_limits_;
  RealtimeHub hub_;
  Records records_;
  Timer timer_;
  Context context_;
  Faults faults_;
  httplib::Server http_;
  std::atomic<bool> stopping_{false};
  std::mutex refuse_mutex_;
  std::chrono::steady_clock::time_point refuse_until_{};
};

}  // namespace devserver
