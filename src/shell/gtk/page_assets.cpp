/*
 * Turns a request path into a decompressed body with its content type, out of a table of
 * zstd-compressed assets held in memory. The path loses its leading slashes and is matched by
 * exact name; a miss that looks like a route gets index.html instead. The asset found is then
 * inflated and typed by its extension. Nothing is cached, so each request inflates its asset anew.
 */
#include "shell/gtk/page_assets.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace wrenfield::shell::gtk {
namespace {

// Only the last segment counts: "v1.2/settings" has no extension, "v1.2/app.js" gives "js". A name
// that ends in a dot gives an empty one too.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
  std::string body(asset.size, '\0');
  const auto written = ZSTD_decompress(body.data(), body.size(), asset.zstd, asset.zstd_size);
  // The result must fill the buffer exactly, since a shorter one would leave zero bytes at the end
  // of the body.
  if (ZSTD_isError(written) || written != asset.size) return std::nullopt;
  return body;
}

const EmbeddedAsset* lookup(const std::vector<EmbeddedAsset>& assets, std::string_view path) {
  const auto found = std::ranges::find_if(assets, [&](const EmbeddedAsset& asset) { return asset.path == path; });
  return found == assets.end() ? nullptr : &*found;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"webp", "image/webp"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  }};
  const auto ext = extension_of(path);
  for (const auto& [known, type] : types) {
    // Only the path's side is lowered, so "PNG" finds "png" as long as the table stays in lower
    // case.
    if (std::ranges::equal(ext, known, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::optional<Asset> find_asset(const std::vector<EmbeddedAsset>& assets, std::string_view request_path) {
  std::string_view path = request_path;
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  // Dot segments never reach an asset: the table holds normalised names only.
  const EmbeddedAsset* asset = lookup(assets, path);
  // A missing "app/x.js" stays a 404 here, so a script request never gets HTML back.
  if (!asset && extension_of(path).empty()) asset = lookup(assets, "index.html");
  if (!asset) return std::nullopt;
  auto body = decompress(*asset);
  if (!body) return std::nullopt;
  return Asset{asset->path, content_type_for(asset->path), std::move(*body)};
}

std::optional<Asset> find_asset(std::string_view request_path) { return find_asset(embedded_assets(), request_path); }

}  // namespace wrenfield::shell::gtk
