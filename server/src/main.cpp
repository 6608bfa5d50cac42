// wrenfield-devserver: a local PocketBase-compatible server with the timer routes, for development
// and tests. Run `wrenfield-devserver serve --http 127.0.0.1:8090 --dir DIR`.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "options.h"
#include "server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = devserver::parse_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().message.c_str());
    return 2;
  }

  // Signals are taken by one thread so that stopping runs outside a signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  auto server = devserver::DevServer::create(*options);
  if (!server) {
    std::fprintf(stderr, "[wrenfield-devserver] couldn't start: %s\n", server.error().message.c_str());
    return 1;
  }
  std::thread([&signals, s = server->get()] {
    int sig = 0;
    sigwait(&signals, &sig);
    s->stop();
  }).detach();

  auto ran = (*server)->run();
  if (!ran) {
    std::fprintf(stderr, "[wrenfield-devserver] %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}
