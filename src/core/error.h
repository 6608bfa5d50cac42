#pragma once
// Errors are values: an operation returns Result<T>, whose error carries a kind that code
// branches on and one line of text that is only ever shown to the user.

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace wrenfield {

enum class ErrorKind {
  other,          // nothing a caller decides on
  http_status,    // the server answered with a failure status (`status`, and `code` when it named one)
  network,        // no answer: the request could not be sent, or its answer not received or decoded
  invalid_input,  // what a person or a page sent was refused
  not_found,      // what was asked for does not exist
  storage,        // a file, a folder or the credential store failed
};

struct Error {
  ErrorKind kind = ErrorKind::other;
  std::string message;
  int status = 0;    // http_status: the HTTP status
  std::string code;  // http_status: the server's own code for the failure, when its answer gave one

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}
  Error(ErrorKind error_kind, std::string text) : kind(error_kind), message(std::move(text)) {}

  static Error http(int http_status, std::string text, std::string server_code = {}) {
    Error error(ErrorKind::http_status, std::move(text));
    error.status = http_status;
    error.code = std::move(server_code);
    return error;
  }

  bool is(ErrorKind wanted) const { return kind == wanted; }
  bool is_status(int wanted) const { return kind == ErrorKind::http_status && status == wanted; }

  // Prefixes what failed, as in "couldn't write settings.json: Permission denied"; keeps the kind.
  Error context(std::string_view what) const {
    Error prefixed = *this;
    prefixed.message = fmt::format("{}: {}", what, message);
    return prefixed;
  }

  bool operator==(const Error&) const = default;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(ErrorKind kind, std::string text) { return std::unexpected(Error(kind, std::move(text))); }

template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

template <typename... Args>
std::unexpected<Error> fail(ErrorKind kind, fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(kind, fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace wrenfield

// Unwraps a Result, or returns its error from the enclosing function, which returns a Result of
// any type: `const auto value = TRY(read())`. For Result<void>, `TRY(write());`.
#define TRY(...)                                                                 \
  __extension__({                                                                \
    auto&& try_result_ = (__VA_ARGS__);                                          \
    if (!try_result_) return std::unexpected(std::move(try_result_).error());    \
    std::move(try_result_).value();                                              \
  })

template <>
struct fmt::formatter<wrenfield::Error> : fmt::formatter<std::string_view> {
  auto format(const wrenfield::Error& error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(error.message, ctx);
  }
};
