#pragma once
// The command line: `wrenfield-devserver serve --http HOST:PORT --dir DIR [test switches]`.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "error.h"

namespace devserver {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8090;  // 0 picks a free port, printed on start
  std::filesystem::path dir = "pb_data";
  bool test_faults = false;
  std::int64_t token_ttl_sec = 7 * 24 * 3600;
};

// Usage errors read as one line for the terminal.
Result<Options> parse_options(const std::vector<std::string>& args);
extern const char* const kUsage;

}  // namespace devserver
