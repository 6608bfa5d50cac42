#pragma once
// JSON helpers. Records from the program's own pages are read strictly: a missing key or a
// value of the wrong type is an error naming the key.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace wrenfield {

using Json = nlohmann::ordered_json;

namespace json_detail {

template <typename T>
constexpr std::string_view type_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, Json>) return "a JSON object";
  else if constexpr (std::is_integral_v<T>) return "an integer";
  else static_assert(sizeof(T) == 0, "unsupported field type");
}

// The value as T, or nothing when its JSON type (or integer range) does not fit.
template <typename T>
std::optional<T> as(const Json& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, Json>) {
    if (value.is_object()) return value;
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
    } else if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      if constexpr (std::is_signed_v<T>) {
        if (n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
      } else {
        if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) return static_cast<T>(n);
      }
    }
  }
  return std::nullopt;
}

inline std::unexpected<Error> invalid(std::string_view key, std::string_view expected, const Json& value) {
  return fail(ErrorKind::invalid_input, "invalid type: {} for `{}`, expected {}", value.type_name(), key, expected);
}

// A number where an integer was asked for, but a fraction or out of T's range: the range is said.
template <typename T>
std::unexpected<Error> invalid_value(std::string_view key, const Json& value) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (value.is_number()) {
      return fail(ErrorKind::invalid_input, "invalid value: {} for `{}`, expected an integer from {} to {}", value.dump(), key,
                  std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
  }
  return invalid(key, type_name<T>(), value);
}

}  // namespace json_detail

// A required key of type T.
template <typename T>
Result<T> read_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return fail(ErrorKind::invalid_input, "invalid type: {}, expected a JSON object", object.type_name());
  const auto it = object.find(key);
  if (it == object.end()) return fail(ErrorKind::invalid_input, "missing field `{}`", key);
  if (auto value = json_detail::as<T>(*it)) return std::move(*value);
  return json_detail::invalid_value<T>(key, *it);
}

// An optional key of type T: absent and null both give nothing.
template <typename T>
Result<std::optional<T>> read_optional_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return fail(ErrorKind::invalid_input, "invalid type: {}, expected a JSON object", object.type_name());
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<T>{};
  if (auto value = json_detail::as<T>(*it)) return std::optional<T>(std::move(*value));
  return json_detail::invalid_value<T>(key, *it);
}

// JSON from outside nests at most this deep: writing and copying a value recurse once per level.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether the arrays and objects of `text` nest no deeper than `limit` (brackets inside strings
// do not count). Any text, JSON or not.
bool nesting_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Parses text that must be one JSON value and nothing else, nested no deeper than kMaxJsonDepth.
Result<Json> parse_json(std::string_view text);

// The same for text from outside that is only ever read leniently: a discarded value when the
// text is not one JSON value or nests too deep.
Json parse_outside_json(std::string_view text);

// Optional text as JSON: a string or null.
inline Json string_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace wrenfield
