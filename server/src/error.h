#pragma once
// An API failure as PocketBase reports it: a status, a sentence, and per-field details.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver {

struct ApiError {
  int status = 400;
  std::string message;
  nlohmann::json data = nlohmann::json::object();

  // The body PocketBase sends for a failed request.
  nlohmann::json body() const { return {{"status", status}, {"message", message}, {"data", data}}; }
};

template <class T>
using Result = std::expected<T, ApiError>;

inline ApiError bad_request(std::string message, nlohmann::json data = nlohmann::json::object()) {
  return {400, std::move(message), std::move(data)};
}
inline ApiError not_found() { return {404, "The requested resource wasn't found.", nlohmann::json::object()}; }
inline ApiError unauthorized() {
  return {401, "The request requires valid record authorization token.", nlohmann::json::object()};
}
inline ApiError too_large() {
  return {413, "The request body is too large.", nlohmann::json::object()};
}
inline ApiError internal_error(std::string message) { return {500, std::move(message), nlohmann::json::object()}; }

// One entry of an error's "data": the field's code and message.
inline nlohmann::json field_error(std::string code, std::string message) {
  return {{"code", std::move(code)}, {"message", std::move(message)}};
}

// A create with an id some record has: named like any other value that must be unique, since
// the record may be another user's and nothing about it is theirs to learn.
inline ApiError id_taken(std::string failure) {
  return bad_request(std::move(failure), {{"id", field_error("validation_not_unique", "Value must be unique.")}});
}

}  // namespace devserver
