/*
 * Parses JSON text only after a linear scan has bounded its nesting, reporting failure either as
 * an error or as a discarded value.
 */
#include "core/json.h"

namespace wrenfield {

bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so the quote in \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 is ignored; the parser judges whether the text is
      // valid.
      --depth;
    }
  }
  return true;
}

Result<Json> parse_json(std::string_view text) {
  if (!nesting_within(text)) return fail(ErrorKind::invalid_input, "the JSON nests deeper than {} levels", kMaxJsonDepth);
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    return fail(ErrorKind::invalid_input, "{}", error.what());
  }
}

Json parse_outside_json(std::string_view text) {
  if (!nesting_within(text)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace wrenfield
