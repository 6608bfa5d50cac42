#pragma once
// Errors are values: an operation returns Result<T>, whose error is one line meant for the user.

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace wrenfield {

struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}

  // Prefixes what failed, as in "couldn't write settings.json: Permission denied".
  Error context(std::string_view what) const { return Error(fmt::format("{}: {}", what, message)); }

  bool operator==(const Error&) const = default;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace wrenfield

template <>
struct fmt::formatter<wrenfield::Error> : fmt::formatter<std::string_view> {
  auto format(const wrenfield::Error& error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(error.message, ctx);
  }
};
