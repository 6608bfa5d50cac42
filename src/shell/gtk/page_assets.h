#pragma once
// The page assets compiled into the program, and how a request path maps onto them. Pure: no
// GTK, no file system.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace wrenfield::shell::gtk {

struct EmbeddedAsset {
  const char* path;  // relative, e.g. "index.html" or "assets/index-3f2a.js"
  const unsigned char* zstd;
  std::size_t zstd_size;
  std::size_t size;
};

// Defined by the generated source of the pages the program is linked with.
const std::vector<EmbeddedAsset>& embedded_assets();
const std::vector<std::string>& inline_script_hashes();  // "'sha256-…'" for every page

struct Asset {
  std::string path;  // the asset actually served
  std::string content_type;
  std::string body;
};

// The asset for a request path ("/", "/popover.html", "/app/settings"): an exact file, or
// index.html for a route (a path whose last segment has no extension). Empty for a 404.
std::optional<Asset> find_asset(std::string_view request_path);
std::optional<Asset> find_asset(const std::vector<EmbeddedAsset>& assets, std::string_view request_path);

std::string content_type_for(std::string_view path);

}  // namespace wrenfield::shell::gtk
