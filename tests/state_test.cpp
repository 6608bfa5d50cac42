#include "state.h"

#include <gtest/gtest.h>

namespace wrenfield {
namespace {

AppState make_state() {
  DesktopConfig config{"https://server", "https://app", {}, true};
  return AppState(config, "/tmp", nullptr, std::make_shared<Watch<std::uint64_t>>(0), std::make_shared<Watch<bool>>(false));
}

TEST(AppState, SourceFollowsTokenThenMirror) {
  AppState state = make_state();
  EXPECT_EQ(state.source(), Source::none);
  state.mirror.set(TimerReport{"local", std::nullopt, std::nullopt, {}});
  EXPECT_EQ(state.source(), Source::local);
  state.session.update([](SessionSlot& slot) { slot.token = "t"; });
  EXPECT_EQ(state.source(), Source::server);
  EXPECT_EQ(to_string(state.source()), "server");
}

TEST(AppState, StartsFromTheConfiguration) {
  AppState state = make_state();
  EXPECT_EQ(state.session.get().server_url, "https://server");
  EXPECT_EQ(state.app_url.get(), "https://app");
  EXPECT_TRUE(state.menu_bar.load());
  EXPECT_FALSE(state.projects_loaded.get());
  EXPECT_FALSE(state.timer.get().connected);
  state.bump_session_changes();
  state.bump_session_changes();
  EXPECT_EQ(state.session_changes->get(), 2u);
}

}  // namespace
}  // namespace wrenfield
