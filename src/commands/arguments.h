#pragma once
// One call's arguments, decoded strictly. Every failure is invalid input whose text names the
// argument and the command; the table hands each body the name it was called by.

#include <optional>
#include <string_view>

#include "commands/table.h"
#include "core/json.h"

namespace wrenfield::commands {

class Arguments {
 public:
  Arguments(std::string_view command, const Json& json) : command_(command), json_(json) {}

  std::string_view command() const { return command_; }

  // A required key of type T.
  template <typename T>
  Result<T> get(std::string_view key) const {
    auto value = read_field<T>(json_, key);
    if (!value) return fail(invalid(key, value.error().message));
    return value;
  }

  // The same, with the caller's own words for what is accepted when a number does not fit.
  template <typename T>
  Result<T> get(std::string_view key, std::string_view accepted) const {
    auto value = read_field<T>(json_, key);
    if (value || !json_.is_object() || !json_.contains(key) || !json_[key].is_number()) return get<T>(key);
    return fail(invalid(key, fmt::format("invalid value: {} for `{}`, expected {}", json_[key].dump(), key, accepted)));
  }

  // An optional key of type T: absent and null both give nothing.
  template <typename T>
  Result<std::optional<T>> get_optional(std::string_view key) const {
    auto value = read_optional_field<T>(json_, key);
    if (!value) return fail(invalid(key, value.error().message));
    return value;
  }

  // A required key of any JSON type, for the readers of records of their own.
  Result<Json> get_any(std::string_view key) const;

  // The rejection of the argument `key`: "invalid args `key` for command `name`: reason".
  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  std::string_view command_;
  const Json& json_;
};

// `mode`: absent or null is none; otherwise one of "restart", "carry", "new".
Result<std::optional<SwitchMode>> switch_mode(const Arguments& args);

Result<SignInInput> sign_in_input(const Arguments& args);

}  // namespace wrenfield::commands
