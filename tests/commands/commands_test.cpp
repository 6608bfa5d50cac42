/*
 * Checks the command table and what commands answer when invoked by name with JSON arguments
 * through a running app. Arguments are decoded before the command acts, so a bad one comes back as
 * an invalid_input error that names the argument and the command. Arguments that decode well reach
 * a signed-out app with nothing mirrored, where the timer commands answer null.
 */
#include "commands/table.h"

#include <gtest/gtest.h>

#include "running_app.h"

namespace wrenfield {
namespace {

// insert() reports false for a name already in the set, which points at the duplicate. The total
// is fixed as well, so adding or removing a command means changing the number here.
TEST(Commands, EveryCommandIsListedOnce) {
  std::set<std::string_view> names;
  for (const auto& command : commands::table()) EXPECT_TRUE(names.insert(command.name).second) << command.name;
  EXPECT_EQ(names.size(), 31u);
}

TEST(Commands, ArgumentsAreDecodedStrictly) {
  RunningApp app;
  struct Case {
    const char* command;
    const char* args;
    const char* rejection;  // empty: decoding passes
  };
  // Rejections are compared as prefixes, so a row may stop where the rest of the message does not
  // matter. 4294967296 is 2^32, one more than 32 unsigned bits hold, and is refused in decoding.
  // 4294967295 decodes although a break is at most 240 minutes: that range is not checked by the
  // decoder, and the command still answers null.
  const Case cases[] = {
      {"timer_start", R"({"project": "p", "description": "d", "mode": "later"})",
       "invalid args `mode` for command `timer_start`: unknown variant `later`, expected one of `restart`, `carry`, `new`"},
      {"timer_start", R"({"project": "p"})", "invalid args `description` for command `timer_start`: missing field `description`"},
      {"timer_start", R"({"project": 1, "description": "d"})", "invalid args `project` for command `timer_start`: invalid type"},
      // The refusal says what is accepted.
      {"timer_break", R"({"minutes": -5})",
       "invalid args `minutes` for command `timer_break`: invalid value: -5 for `minutes`, expected whole minutes; a break is 1 to 240 minutes"},
      {"timer_break", R"({"minutes": 4294967296})", "invalid args `minutes` for command `timer_break`: invalid value: 4294967296"},
      {"timer_break", R"({"minutes": 1.5})", "invalid args `minutes` for command `timer_break`: invalid value: 1.5"},
      {"timer_break", R"({"minutes": "5"})", "invalid args `minutes` for command `timer_break`: invalid type: string"},
      {"claude_code_set_merge_gap", R"({"minutes": -1})",
       "invalid args `minutes` for command `claude_code_set_merge_gap`: invalid value: -1 for `minutes`, expected an integer from 0 to 4294967295"},
      {"auth_sign_in", R"({"input": {"email": "a", "password": "b"}})",
       "invalid args `input` for command `auth_sign_in`: missing field `serverUrl`"},
      {"desktop_set_menu_bar", R"({"enabled": "yes"})", "invalid args `enabled` for command `desktop_set_menu_bar`"},
      {"desktop_timer_report", R"({"report": {"mode": "local"}})",
       "invalid args `report` for command `desktop_timer_report`: missing field `projects`"},
      {"open_app_cmd", R"({"path": 5})", "invalid args `path` for command `open_app_cmd`"},
      {"no_such_command", "{}", "command no_such_command not found"},
      // Decoding passes.
      {"timer_start", R"({"project": "p", "description": "d"})", ""},
      {"timer_start", R"({"project": "p", "description": "d", "mode": null})", ""},
      {"timer_break", R"({"minutes": 4294967295})", ""},
  };
  for (const auto& c : cases) {
    auto reply = app.shell.invoke_and_wait(c.command, Json::parse(c.args));
    // True when the first character is not the terminator, that is, when a rejection is expected.
    if (*c.rejection) {
      ASSERT_FALSE(reply) << c.command << " " << c.args;
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(reply.error().message.rfind(c.rejection, 0), 0u) << reply.error().message;
      const bool known = std::string_view(c.command) != "no_such_command";
      EXPECT_EQ(reply.error().kind, known ? ErrorKind::invalid_input : ErrorKind::not_found) << c.command;
    } else {
      // Signed out with nothing mirrored, the timer commands do nothing and answer null.
      ASSERT_TRUE(reply) << c.command << " " << c.args << ": " << reply.error().message;
      EXPECT_EQ(*reply, Json(nullptr)) << c.command << " " << c.args;
    }
  }
}

TEST(Commands, StateGetBeforeRestoreIsSignedOut) {
  RunningApp app;
  auto reply = app.shell.invoke_and_wait("state_get");
  ASSERT_TRUE(reply);
  // Compares the serialized text, so the order of the members and the presence of null ones are
  // fixed along with the values.
  EXPECT_EQ(reply->dump(),
            R"({"signedIn":false,"email":null,"source":"none","entry":null,"held":null,"projects":[],"projectsLoaded":false,)"
            R"("connected":false,"loading":false,"lastError":null,"appUrl":"https://app.wrenfield.app",)"
            R"("serverUrl":"https://api.wrenfield.app","autostartEnabled":false,"away":null})");
}

}  // namespace
}  // namespace wrenfield
