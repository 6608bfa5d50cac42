// The main window: its configuration script, showing and hiding with the Dock icon, the link
// policy, the route hand-over of open_app_cmd, the close policy and the rebuild for a new server.
#include "windows/main_window.h"

#include <gtest/gtest.h>

#include "call_command.h"
#include "headless_app.h"
#include "windows/popover.h"

namespace wrenfield {
namespace {

using shell::ActivationPolicy;
using shell::NavigationReply;
using shell::WindowEvent;

// Starts without a main window, so each test decides whether the window is created shown, hidden
// or not at all.
class MainWindowTest : public ::testing::Test {
 protected:
  // Returns the window by value, so a result kept from before a step does not show what the step
  // changed. The tests ask again each time, and an empty result means there is no such window.
  std::optional<shell::HeadlessShell::Window> window() { return bare.shell.window("main"); }
  HeadlessApp bare;
};

TEST_F(MainWindowTest, CreateCarriesTheConfigurationScript) {
  ASSERT_TRUE(main_window::create(bare.app, false));
  // A copy is needed: the window that window() returns is a temporary that ends with this
  // statement.
  const auto options = window()->options;
  EXPECT_EQ(options.page, "index.html");
  EXPECT_EQ(options.title, "Wrenfield");
  EXPECT_EQ(std::pair(options.width, options.height), std::pair(1280.0, 820.0));
  EXPECT_EQ(std::pair(options.min_width, options.min_height), std::pair(std::optional(960.0), std::optional(640.0)));
  EXPECT_TRUE(options.center);
  EXPECT_FALSE(options.visible);
  ASSERT_EQ(options.init_scripts.size(), 1u);
  // The page reads its addresses, platform and version from this frozen object. The text is
  // compared whole, so a change in the order of the keys or in the closing bracket fails here.
  EXPECT_EQ(options.init_scripts[0], std::string("window.__WRENFIELD_DESKTOP__ = Object.freeze(") +
                                         R"({"appUrl":"https://app.example.test","platform":"linux","serverUrl":"https://api.example.test","version":")" +
                                         WRENFIELD_VERSION + R"("});)");
  EXPECT_FALSE(main_window::create(bare.app, true)) << "one window per label";
}

TEST_F(MainWindowTest, ShowAndHideSwitchTheDockIcon) {
  main_window::ensure_hidden(bare.app);
  EXPECT_FALSE(window()->visible);
  // The accessory policy takes the application out of the Dock and the regular one puts it back,
  // so the policy has to change together with the visibility.
  EXPECT_EQ(bare.shell.activation_policy(), ActivationPolicy::accessory);
  main_window::show(bare.app);
  EXPECT_TRUE(window()->visible && window()->focused);
  EXPECT_EQ(bare.shell.activation_policy(), ActivationPolicy::regular);
  main_window::hide(bare.app);
  EXPECT_FALSE(window()->visible);
  EXPECT_EQ(bare.shell.activation_policy(), ActivationPolicy::accessory);
}

TEST_F(MainWindowTest, CreationFailuresAreReportedAndTheDockIconStillFollows) {
  // A planned failure covers one creation, so it is set again before the second half.
  bare.shell.fail_window("main", "no display");
  testing::internal::CaptureStderr();
  main_window::show(bare.app);
  // The two entry points word their messages differently: show reports that it couldn't open the
  // window, ensure_hidden that it couldn't create it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[wrenfield] couldn't open the main window: no display\n");
  // The policy follows what was asked for, not whether a window came of it: regular after show,
  // accessory after ensure_hidden.
  EXPECT_EQ(bare.shell.activation_policy(), ActivationPolicy::regular);

  bare.shell.fail_window("main", "no display");
  testing::internal::CaptureStderr();
  main_window::ensure_hidden(bare.app);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[wrenfield] couldn't create the main window: no display\n");
  EXPECT_EQ(bare.shell.activation_policy(), ActivationPolicy::accessory);
  EXPECT_FALSE(window());
}

TEST_F(MainWindowTest, ExternalLinksGoToTheSystemAndNeverOpenAWindow) {
  main_window::show(bare.app);
  struct Case {
    const char* url;
    bool external;
  };
  // Web, mail and telephone links are external, and the scheme is matched without regard to case.
  // The application's own scheme, about, blob and data URLs, and text that is no URL stay with the
  // window.
  const Case cases[] = {
      {"https://example.com/pricing", true},   {"HTTP://127.0.0.1:8090/_/", true}, {"mailto:ada@example.com", true},
      {"tel:+441234567", true},                {"wrenfield://localhost/app", false}, {"about:blank", false},
      {"blob:wrenfield://localhost/1-2", false}, {"data:text/html,hi", false},      {"not a url", false},
  };
  std::vector<std::string> expected_opened;
  for (const auto& c : cases) {
    EXPECT_EQ(main_window::is_external(c.url), c.external) << c.url;
    EXPECT_EQ(window()->on_navigation(c.url), c.external ? NavigationReply::deny : NavigationReply::allow) << c.url;
    window()->on_new_window(c.url);
    // An external link is tried in two ways, as a navigation and as a new window, and both pass it
    // to the system. Four external rows therefore give eight opened URLs, in table order.
    if (c.external) expected_opened.insert(expected_opened.end(), 2, c.url);
  }
  EXPECT_EQ(bare.shell.opened_urls(), expected_opened);
}

TEST_F(MainWindowTest, OpenAppHandsOnlyRoutesToThePage) {
  // The loop reads the popover's visibility directly, so the popover has to exist before the first
  // round.
  ASSERT_TRUE(popover::ensure(bare.app));
  struct Case {
    Json args;
    std::optional<std::string> pushed;  // the JSON literal handed to pushState
  };
  // A route is pushed only if it starts with a single slash. A browser reads "//evil.example" as
  // another host, so it is dropped, as are relative, empty, null and absent paths. The window
  // opens in all of these cases.
  const Case cases[] = {
      {Json::object(), std::nullopt},
      {{{"path", nullptr}}, std::nullopt},
      {{{"path", "/"}}, R"("/")"},
      {{{"path", "/signup"}}, R"("/signup")"},
      {{{"path", "//evil.example"}}, std::nullopt},
      {{{"path", "signup"}}, std::nullopt},
      {{{"path", ""}}, std::nullopt},
      {{{"path", "/a'b\"c\\d"}}, R"("/a'b\"c\\d")"},
  };
  for (const auto& c : cases) {
    (void)bare.shell.show_window("popover");
    // Together with the popover shown above, this starts every round from the opposite of the
    // expected result, so the command itself must show one window and hide the other.
    main_window::hide(bare.app);
    // The window lives on from round to round and collects its scripts, so the check is on growth.
    // In the first round there may be no window yet, which counts as 0.
    const auto before = window() ? window()->evaluated.size() : 0;
    EXPECT_EQ(call(bare.app, "open_app_cmd", c.args), Json(nullptr)) << c.args;
    EXPECT_TRUE(window()->visible) << c.args;
    EXPECT_FALSE(bare.shell.window("popover")->visible) << c.args;
    const auto evaluated = window()->evaluated;
    if (!c.pushed) {
      EXPECT_EQ(evaluated.size(), before) << c.args;
      continue;
    }
    // Must stop the test if nothing was added, because back() on an empty list is undefined.
    ASSERT_EQ(evaluated.size(), before + 1) << c.args;
    EXPECT_EQ(evaluated.back(), "window.history.pushState({}, '', " + *c.pushed + "); window.dispatchEvent(new PopStateEvent('popstate'));");
    // The literal has to survive quotes and backslashes. For /a'b"c\d the double quote and the
    // backslash are escaped and the single quote stays, and parsing gives the same path again.
    EXPECT_EQ(Json::parse(*c.pushed), c.args["path"]) << "the page receives the path unchanged";
  }
}

TEST_F(MainWindowTest, ClosingWithTheMenuBarOnOnlyHides) {
  main_window::show(bare.app);
  // Prevent tells the shell to keep the window. With the menu bar on, closing amounts to hiding,
  // and the window object is still there afterwards.
  EXPECT_EQ(bare.shell.fire_window_event("main", WindowEvent::close_requested), shell::EventReply::prevent);
  ASSERT_TRUE(window());
  EXPECT_FALSE(window()->visible);
  EXPECT_EQ(bare.shell.activation_policy(), ActivationPolicy::accessory);
}

TEST_F(MainWindowTest, ServerChangeRebuildsWithTheSameVisibility) {
  TimerReport report;
  report.mode = "local";
  for (bool visible : {true, false}) {
    // The visible round ends with a close request that hides the window, so the hidden round
    // starts from the replacement window, already out of sight.
    visible ? main_window::show(bare.app) : main_window::ensure_hidden(bare.app);
    const std::string server = visible ? "https://one.example.test" : "https://two.example.test";
    // The new address goes into the session before the rebuild, because the replacement's script
    // takes it from there. A different address in each round keeps an old script from passing.
    bare.state().session.update([&](SessionSlot& slot) { slot.server_url = server; });
    bare.state().mirror.set(report);
    main_window::reload_for_server_change(bare.app);
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->visible, visible);
    EXPECT_NE(window()->options.init_scripts[0].find(R"("serverUrl":")" + server + '"'), std::string::npos);
    EXPECT_FALSE(bare.state().mirror.get()) << "the old page's timer is forgotten";
    EXPECT_EQ(bare.shell.activation_policy(), visible ? ActivationPolicy::regular : ActivationPolicy::accessory);
    // The replacement keeps the close policy.
    EXPECT_EQ(bare.shell.fire_window_event("main", WindowEvent::close_requested), shell::EventReply::prevent);
  }
}

// Session signals reach the page as desktop-session events that carry the session as it is on
// delivery, not as it was when the signal was raised.
TEST_F(MainWindowTest, ThePageHearsOfEverySessionInstalledOrEndedAndOfNothingElse) {
  main_window::ensure_hidden(bare.app);
  auto sessions = [&] { return bare.emitted("desktop-session"); };
  bare.state().session.update([](SessionSlot& slot) {
    slot.token = "t1";
    slot.user = User{"u1", "ada@example.test"};
  });
  // The slot is filled first and the signal raised after it, so whoever reacts to the signal finds
  // the new token.
  bare.state().changes.bump(ChangeSignal::Kind::session);
  bare.state().changes.bump();  // what the popover shows changed: the page is not told
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].payload["token"], "t1");

  // A sign-out and a sign-in before the main thread catches up: the page gets the latest once.
  bare.state().session.update([](SessionSlot& slot) { slot = SessionSlot{slot.server_url, std::nullopt, std::nullopt}; });
  bare.state().changes.bump(ChangeSignal::Kind::session);
  bare.state().session.update([](SessionSlot& slot) {
    slot.token = "t2";
    slot.user = User{"u2", "bob@example.test"};
  });
  bare.state().changes.bump(ChangeSignal::Kind::session);
  // One event from the first half and one for the two signals since. The signed-out state between
  // them does not reach the page.
  ASSERT_EQ(sessions().size(), 2u);
  EXPECT_EQ(sessions()[1].payload["record"]["id"], "u2");
}

// With no page to replace, the reported timer is left alone and no window is created. This is the
// counterpart of the rebuild, which clears the mirror.
TEST_F(MainWindowTest, ServerChangeWithoutAWindowKeepsTheMirror) {
  TimerReport report;
  report.mode = "local";
  bare.state().mirror.set(report);
  main_window::reload_for_server_change(bare.app);
  EXPECT_FALSE(window());
  EXPECT_TRUE(bare.state().mirror.get());
}

}  // namespace
}  // namespace wrenfield
