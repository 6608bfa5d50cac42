#pragma once
// The route groups, each registered on the server with what it needs.
#include <httplib.h>

#include "auth.h"
#include "realtime.h"
#include "records.h"
#include "sign_in_limits.h"
#include "store.h"
#include "timer.h"

namespace devserver {

struct Context {
  Store& store;
  Auth& auth;
  SignInLimits& sign_in_limits;
  RealtimeHub& hub;
  Records& records;
  Timer& timer;
};

void add_record_routes(httplib::Server& server, Context& ctx);
void add_auth_routes(httplib::Server& server, Context& ctx);
void add_realtime_routes(httplib::Server& server, Context& ctx);
void add_timer_routes(httplib::Server& server, Context& ctx);

}  // namespace devserver
