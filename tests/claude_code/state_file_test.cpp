/*
 * Tests the text form of the tracker's saved state: blocks by id and watermarks by repository key,
 * written by serialize_state and read back by parse_state. The writing tests compare exact bytes,
 * once with a literal and once with the dump of an equivalent Json document, and then parse the
 * result. The reading tests set out which departures from the written form are accepted and which
 * make parse_state return nothing. A single valid block text serves both sides, as expected output
 * and as the base that the reading tests edit.
 */
#include <gtest/gtest.h>

#include "claude_code/state_file.h"

#include "core/json.h"

namespace wrenfield::claude_code {
namespace {

// Dereferences the parse result unchecked, so the argument has to be a valid RFC 3339 time.
Instant t(const char* text) { return *parse_rfc3339(text); }

// Must stay byte for byte what the writer gives for block aa below. The reading tests also search
// it for exact fragments, so a change of a field here has to be carried into their search texts
// and lengths.
const char* kEntry =
    R"({"repoKey":"/w/app","repoName":"app","projectId":"p1","start":"2025-01-02T03:04:05.250Z","busySec":90,)"
    R"("lastActivity":"2025-01-02T03:10:00Z","description":"fix \"it\"\n","prompts":2,"writtenDescription":null,)"
    R"("acked":false,"frozen":false,"removed":false})";

TEST(StateFile, WritesCompactJsonInFixedOrder) {
  std::map<std::string, Emitted> blocks;
  // Inserted before aa although it is expected after it: the order in the text is that of the
  // map's ids, not of insertion.
  blocks["zz"] = Emitted{.repo_key = "/w/b", .repo_name = "b", .start = t("2025-01-02T03:04:05.000000001Z"),
                         .busy_sec = 1, .last_activity = t("2025-01-02T03:04:06.000001Z"), .description = "é",
                         .written_description = "old", .acked = true, .frozen = true};
  blocks["aa"] = Emitted{.repo_key = "/w/app", .repo_name = "app", .project_id = "p1", .start = t("2025-01-02T03:04:05.25Z"),
                         .busy_sec = 90, .last_activity = t("2025-01-02T03:10:00Z"), .description = "fix \"it\"\n", .prompts = 2};
  const std::map<std::string, Instant> marks{{"/w/b", t("2025-01-02T03:04:06Z")}, {"/w/a", t("2024-12-31T23:59:59.5Z")}};
  // Fractions of a second are written in groups of three digits: .25 becomes .250, .5 becomes
  // .500, .000001 keeps six digits and .000000001 nine, while whole seconds get no fraction.
  // Fields left unset above still appear, as an empty projectId, zero prompts or a null
  // writtenDescription.
  const std::string expected =
      std::string(R"({"blocks":{"aa":)") + kEntry +
      R"(,"zz":{"repoKey":"/w/b","repoName":"b","projectId":"","start":"2025-01-02T03:04:05.000000001Z","busySec":1,)"
      R"("lastActivity":"2025-01-02T03:04:06.000001Z","description":"é","prompts":0,"writtenDescription":"old",)"
      R"("acked":true,"frozen":true,"removed":false}},"watermarks":{"/w/a":"2024-12-31T23:59:59.500Z","/w/b":"2025-01-02T03:04:06Z"}})";
  const auto text = serialize_state(blocks, marks);
  EXPECT_EQ(text, expected);
  const auto back = parse_state(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->blocks, blocks);
  EXPECT_EQ(back->watermarks, marks);
}

TEST(StateFile, UnusualTextsAreWrittenAsOneJsonDocumentWouldBe) {
  // Files on disk were written as one document: the block-by-block writer must give its bytes.
  const std::vector<std::string> texts = {"", "quote \" and \\ backslash", std::string("nul \0 and \x01\x1f", 12), "tab\tline\nfeed",
                                          "é 日本 🎉", "bad \xff\xfe utf-8", "\xe2\x82", "</script>",
                                          // at the edges of what is copied without escaping
                                          " plain ~", "\x1f", "\x7f", "\"", "\\", "\x80", "\x7e\x7f\x20"};
  std::map<std::string, Emitted> blocks;
  std::map<std::string, Instant> marks;
  Json document = Json::object();
  Json& blocks_json = document["blocks"] = Json::object();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& text = texts[i];
    // Using the text in the id puts it through key escaping as well as value escaping. The leading
    // index keeps ids distinct even after invalid bytes are replaced, which the size comparison
    // after parsing relies on.
    const std::string id = std::to_string(i) + text;
    blocks[id] = Emitted{.repo_key = text, .repo_name = text, .project_id = text, .start = t("2025-01-02T03:04:05Z"),
                         .last_activity = t("2025-01-02T03:04:06Z"), .description = text,
                         .written_description = i % 2 == 0 ? std::optional(text) : std::nullopt};
    marks[id] = t("2025-01-02T03:04:06Z");
  }
  // Blocks and fields are added in the order the writer uses, because the comparison below is on
  // bytes and the field order is not alphabetical.
  for (const auto& [id, e] : blocks) {
    blocks_json[id] = Json{{"repoKey", e.repo_key}, {"repoName", e.repo_name}, {"projectId", e.project_id},
                           {"start", format_rfc3339(e.start)}, {"busySec", e.busy_sec},
                           {"lastActivity", format_rfc3339(e.last_activity)}, {"description", e.description},
                           {"prompts", e.prompts}, {"writtenDescription", string_or_null(e.written_description)},
                           {"acked", e.acked}, {"frozen", e.frozen}, {"removed", e.removed}};
  }
  // Adding a key to an insertion-ordered object can move the values already in it, so blocks_json
  // is not to be used from here on.
  Json& marks_json = document["watermarks"] = Json::object();
  for (const auto& [key, at] : marks) marks_json[key] = format_rfc3339(at);
  const auto text = serialize_state(blocks, marks);
  // The arguments ask for compact output, for non-ASCII characters left as they are, and for
  // invalid UTF-8 to be replaced by U+FFFD instead of raising an exception.
  EXPECT_EQ(text, document.dump(-1, ' ', false, Json::error_handler_t::replace));

  const auto back = parse_state(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->blocks.size(), blocks.size());
  EXPECT_EQ(back->blocks.at("1quote \" and \\ backslash"), blocks.at("1quote \" and \\ backslash"));
  EXPECT_EQ(back->blocks.at("4é 日本 🎉").description, "é 日本 🎉");
  EXPECT_EQ(back->blocks.at("5bad \ufffd\ufffd utf-8").description, "bad \ufffd\ufffd utf-8") << "invalid UTF-8 is replaced";
  // The explicit length is needed because a plain literal would stop at the NUL: two characters
  // for the index and the first letter's neighbours up to 13 bytes, one more than the text alone.
  EXPECT_TRUE(back->watermarks.contains(std::string("2nul \0 and \x01\x1f", 13)));
}

TEST(StateFile, ReadsLeniencesOfItsOwn) {
  // Extra keys anywhere, a missing projectId and writtenDescription, any offset, a repeated id.
  std::string entry = kEntry;
  // The 17 characters removed are the projectId field with its comma. The key put in its place
  // holds an object that repeats x, which is accepted inside an unknown key, whereas a repeated
  // known field in a block is refused in the next test.
  entry.replace(entry.find(R"("projectId":"p1",)"), 17, R"("mine":[1,{"x":1,"x":2}],)");
  entry.replace(entry.find(R"("writtenDescription":null,)"), 26, "");
  // The first b1 has no projectId and the second has p1, so the result shows which one won. The
  // watermarks are 03:00Z and then 02:00Z once their offsets are applied; the later entry wins
  // although its time is earlier.
  const auto state = parse_state(R"({"version":3,"blocks":{"b1":)" + entry + R"(,"b1":)" + std::string(kEntry) +
                                 R"(},"watermarks":{"/w/app":"2025-01-02T05:00:00+02:00","/w/app":"2025-01-02T04:00:00+02:00"}})");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->blocks.at("b1").project_id, "p1") << "a repeated id keeps its last value";
  EXPECT_EQ(state->watermarks.at("/w/app"), t("2025-01-02T02:00:00Z"));
  // Parsed alone, the shortened entry shows the defaults that the repeated id hid above.
  const auto lenient = parse_state(R"({"blocks":{"b1":)" + entry + R"(},"watermarks":{}})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->blocks.at("b1").project_id, "");
  EXPECT_EQ(lenient->blocks.at("b1").written_description, std::nullopt);
}

TEST(StateFile, AnyFaultDiscardsTheWholeFile) {
  const std::string good = std::string(R"({"blocks":{"b1":)") + kEntry + R"(},"watermarks":{}})";
  ASSERT_TRUE(parse_state(good));
  // Replaces the first occurrence only. The text searched for must be present, since replace
  // throws when given the position of a failed find.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each case but the last three starts from the accepted text and changes one thing, so a refusal
  // can be put down to that change. Note that 90.0 is refused although it equals 90: the type of
  // the number counts, not only its value.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing busySec", with(R"("busySec":90,)", "")},
      {"busySec as a float", with(R"("busySec":90)", R"("busySec":90.0)")},
      {"negative prompts", with(R"("prompts":2)", R"("prompts":-2)")},
      {"null projectId", with(R"("projectId":"p1")", R"("projectId":null)")},
      {"bad timestamp", with("2025-01-02T03:10:00Z", "2025-01-02 03:10")},
      {"repeated field in a block", with(R"("acked":false)", R"("acked":false,"acked":false)")},
      {"repeated blocks", with(R"(,"watermarks":{})", R"(,"blocks":{},"watermarks":{})")},
      {"missing watermarks", with(R"(,"watermarks":{})", "")},
      {"watermark not a string", with(R"("watermarks":{})", R"("watermarks":{"k":1})")},
      {"trailing text", good + "x"},
      {"not JSON", "{"},
      {"an array", "[]"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(parse_state(text)) << name;
}

}  // namespace
}  // namespace wrenfield::claude_code
