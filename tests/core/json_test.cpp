#include "core/json.h"

#include <gtest/gtest.h>

namespace wrenfield {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"{}", 1, true},
      {"[{}]", 1, false},
      {R"({"a": "[[[[[[", "b": [1]})", 2, true},
      {R"({"a": "\"[[[", "b": [[1]]})", 2, false},
      {R"(["\\", [[]]])", 3, true},
      {R"(["\\", [[]]])", 2, false},
      {"]]]][[", 2, true},
      {"not json at all", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(nesting_within(c.text, c.limit), c.within) << c.text;
}

TEST(Json, OutsideTextNestedPastTheLimitIsRefusedWithoutParsing) {
  EXPECT_TRUE(parse_outside_json(nested(kMaxJsonDepth)).is_array());
  EXPECT_TRUE(parse_outside_json(nested(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(parse_outside_json(nested(100'000)).is_discarded());
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)));
  EXPECT_EQ(parse_json(nested(100'000)).error().message, "the JSON nests deeper than 64 levels");
}

}  // namespace
}  // namespace wrenfield
