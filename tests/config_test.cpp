#include "config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace wrenfield {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("WRENFIELD_PB_URL");
    ::unsetenv("WRENFIELD_APP_URL");
  }
  void TearDown() override { SetUp(); }

  void write(const std::string& text) {
    std::ofstream file(dir.path() / "settings.json");
    file << text;
  }
  std::string written() {
    std::ifstream file(dir.path() / "settings.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  TempDir dir;
};

TEST_F(ConfigTest, DefaultsWithoutAFile) {
  const auto config = load_config(dir.path());
  EXPECT_EQ(config.server_url, kDefaultServerUrl);
  EXPECT_EQ(config.app_url, kDefaultAppUrl);
  EXPECT_TRUE(config.menu_bar);
  EXPECT_EQ(config.claude_code, ClaudeCodeSettings{});
  EXPECT_EQ(config.claude_code.merge_gap_min, 5u);
}

TEST_F(ConfigTest, AnyFaultDiscardsTheWholeFile) {
  for (const char* text : {
           R"({"serverUrl": "http://a", "menuBar": "yes"})",
           R"({"serverUrl": "http://a", "serverUrl": "http://b"})",
           R"({"serverUrl": "http://a"} x)",
           R"(["serverUrl"])",
           R"({"serverUrl": "http://a", "claudeCode": {"mergeGapMin": -1}})",
           R"({"serverUrl": "http://a", "claudeCode": {"mergeGapMin": 4294967296}})",
           R"({"serverUrl": "http://a", "claudeCode": {"trackSince": "yesterday"}})",
           R"({"serverUrl": "http://a", "claudeCode": {"enabled": true, "enabled": false}})",
           R"({"serverUrl": "http://a", "claudeCode": {"folders": {"/x": 1}}})",
           "not json",
       }) {
    write(text);
    EXPECT_EQ(read_saved(dir.path()), SavedConfig{}) << text;
  }
}

TEST_F(ConfigTest, ReadsKnownMembersAndSkipsOthers) {
  write(R"({"serverUrl": "http://x///", "mine": 1, "mine": 2, "appUrl": null, "menuBar": false,
            "claudeCode": {"enabled": true, "mergeGapMin": 600, "trackSince": "2025-01-02T04:04:05+01:00",
                           "folders": {"/b": "p2", "/a": "p1"}, "extra": true}})");
  const auto config = load_config(dir.path());
  EXPECT_EQ(config.server_url, "http://x");
  EXPECT_EQ(config.app_url, kDefaultAppUrl);
  EXPECT_FALSE(config.menu_bar);
  EXPECT_TRUE(config.claude_code.enabled);
  EXPECT_EQ(config.claude_code.merge_gap_min, 600u);
  EXPECT_EQ(format_rfc3339(*config.claude_code.track_since), "2025-01-02T03:04:05Z");
  EXPECT_EQ(config.claude_code.folders.begin()->first, "/a");
}

TEST_F(ConfigTest, EnvironmentWinsWhenSetAndNotEmpty) {
  write(R"({"serverUrl": "https://saved.example", "appUrl": "https://app.saved"})");
  ::setenv("WRENFIELD_PB_URL", "", 1);
  EXPECT_EQ(load_config(dir.path()).server_url, "https://saved.example");
  ::setenv("WRENFIELD_PB_URL", "http://127.0.0.1:8090/", 1);
  ::setenv("WRENFIELD_APP_URL", "\xff\xfe", 1);  // not valid Unicode: absent
  const auto config = load_config(dir.path());
  EXPECT_EQ(config.server_url, "http://127.0.0.1:8090");
  EXPECT_EQ(config.app_url, "https://app.saved");
}

TEST_F(ConfigTest, RewriteChangesOneMemberInTheFileFormat) {
  auto config = rewrite_settings(dir.path() / "fresh", [](SavedConfig& saved) { saved.menu_bar = false; });
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->menu_bar);
  std::ifstream file(dir.path() / "fresh" / "settings.json");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "{\n  \"menuBar\": false\n}");

  write(R"({"mine": 1, "appUrl": "https://by.hand", "serverUrl": "https://s"})");
  ClaudeCodeSettings tracker;
  tracker.folders = {{"/z", "p9"}, {"/a", "p1"}};
  ASSERT_TRUE(rewrite_settings(dir.path(), [&](SavedConfig& saved) { saved.claude_code = tracker; }));
  EXPECT_EQ(written(),
            "{\n  \"serverUrl\": \"https://s\",\n  \"appUrl\": \"https://by.hand\",\n  \"claudeCode\": {\n"
            "    \"enabled\": false,\n    \"mergeGapMin\": 5,\n    \"folders\": {\n      \"/a\": \"p1\",\n"
            "      \"/z\": \"p9\"\n    }\n  }\n}");
}

TEST_F(ConfigTest, RewriteOfAnInvalidFileKeepsOnlyTheChangedMember) {
  write(R"({"serverUrl": "https://s", "menuBar": "yes"})");
  ASSERT_TRUE(rewrite_settings(dir.path(), [](SavedConfig& saved) { saved.server_url = "https://new"; }));
  EXPECT_EQ(written(), "{\n  \"serverUrl\": \"https://new\"\n}");
  EXPECT_EQ(serialize_saved(SavedConfig{}), "{}");
}

TEST_F(ConfigTest, RewriteReportsAFolderThatCannotBeMade) {
  write("{}");
  auto config = rewrite_settings(dir.path() / "settings.json" / "sub", [](SavedConfig&) {});
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().message.find("couldn't create"), std::string::npos);
}

TEST(TrimTrailingSlashes, RemovesOnlyTrailingSlashes) {
  EXPECT_EQ(trim_trailing_slashes("https://a/b///"), "https://a/b");
  EXPECT_EQ(trim_trailing_slashes("///"), "");
  EXPECT_EQ(trim_trailing_slashes("a//b"), "a//b");
}

TEST(NormalizeServerUrl, KeepsTheTextAsTypedOrRefusesIt) {
  const std::pair<const char*, const char*> accepted[] = {
      {"  https://pb.example.com///  ", "https://pb.example.com"},
      {"HTTPS://PB.Example.COM/Base/", "HTTPS://PB.Example.COM/Base"},
      {"\u3000http://127.0.0.1:8090\u00A0", "http://127.0.0.1:8090"},
      {"http://localhost:8090", "http://localhost:8090"},
  };
  for (auto [input, expected] : accepted) {
    auto result = normalize_server_url(input);
    ASSERT_TRUE(result) << input;
    EXPECT_EQ(*result, expected);
  }
  for (const char* input : {"pb.example.com", "ftp://pb.example.com", "mailto:me@example.com", "https://", "https:", "", "   ",
                            "localhost:8090", "http://exa mple.com"}) {
    auto result = normalize_server_url(input);
    ASSERT_FALSE(result) << input;
    EXPECT_EQ(result.error().message, "Enter a full http:// or https:// URL.");
  }
}

}  // namespace
}  // namespace wrenfield
