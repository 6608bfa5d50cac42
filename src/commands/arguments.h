#pragma once
// Strict decoding of command arguments; every failure names the argument and the command.

#include <optional>
#include <string_view>

#include "commands/table.h"
#include "core/json.h"

namespace wrenfield::commands {

template <typename T>
Result<T> argument(std::string_view command, const Json& args, std::string_view key) {
  auto value = read_field<T>(args, key);
  if (!value) return fail(invalid_argument(command, key, value.error().message));
  return value;
}

// The same, with the caller's own words for what is accepted when the value does not fit.
template <typename T>
Result<T> argument(std::string_view command, const Json& args, std::string_view key, std::string_view accepted) {
  auto value = read_field<T>(args, key);
  if (value || !args.is_object() || !args.contains(key) || !args[key].is_number()) return argument<T>(command, args, key);
  return fail(invalid_argument(command, key, fmt::format("invalid value: {} for `{}`, expected {}", args[key].dump(), key, accepted)));
}

template <typename T>
Result<std::optional<T>> optional_argument(std::string_view command, const Json& args, std::string_view key) {
  auto value = read_optional_field<T>(args, key);
  if (!value) return fail(invalid_argument(command, key, value.error().message));
  return value;
}

// `mode`: absent or null is none; otherwise one of "restart", "carry", "new".
Result<std::optional<SwitchMode>> switch_mode(std::string_view command, const Json& args);

Result<SignInInput> sign_in_input(std::string_view command, const Json& args);

}  // namespace wrenfield::commands
