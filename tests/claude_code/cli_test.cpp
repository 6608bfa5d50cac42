/*
 * Drives run_cli inside the test process and checks its exit status and captured output. The
 * fixture makes a temporary tree holding a repository, one transcript of a 90 second turn and a
 * folders file, and points the configuration variables into it. Tests extend the command from
 * scan_args(), pass it to run() and parse what was printed as JSON. Those variables belong to the
 * whole process, so TearDown unsets them before another test sets its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "claude_code/cli.h"
#include "claude_code/state_file.h"
#include "claude_code/transcript_lines.h"
#include "config.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace claude_code::testing;

struct CliRun {
  int status;
  std::string out, err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, folder] : kBases) ::setenv(name, (root / folder).c_str(), 1);
    ::setenv("CLAUDE_CONFIG_DIR", (root / "claude").c_str(), 1);
    fs::create_directories(app / ".git");
    // This lies outside claude/projects, the folder that status reports, so a scan has to be led
    // here by --projects-dir.
    write_file(root / "elsewhere" / "p" / "s.jsonl",
               jsonl({prompt(0, "scan me", app.string()), assistant(90, app.string()), turn_end(90)}));
    // The key ends in a slash while the transcript's working folder does not; the scan must still
    // match them to give the block p1.
    write_file(root / "folders.json", Json{{app.string() + "/", "p1"}}.dump());
  }
  void TearDown() override {
    for (const auto& [name, folder] : kBases) ::unsetenv(name);
    ::unsetenv("CLAUDE_CONFIG_DIR");
  }
  static constexpr std::pair<const char*, const char*> kBases[] = {
      {"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"}, {"XDG_DATA_HOME", "data"}};

  CliRun run(std::vector<std::string> args) {
    // The pointers refer into `args`, held by value so that they last through the call. No program
    // name comes first: run_cli finds the subcommand at index 0, and an empty list gives a count
    // of 0.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run_cli(static_cast<int>(argv.size()), argv.data());
    auto out = ::testing::internal::GetCapturedStdout();
    auto err = ::testing::internal::GetCapturedStderr();
    return {status, out, err};
  }
  // The range from -60 to 600 seconds encloses the whole turn (0 to 90). Both spellings, "--name
  // value" and "--name=value", are used.
  std::vector<std::string> scan_args() const {
    return {"scan", "--projects-dir", (root / "elsewhere").string(), "--folders", (root / "folders.json").string(),
            "--track-since", stamp(-60), "--now=" + stamp(600)};
  }

  // Declared first because the paths below are initialised from it.
  TempDir dir_;
  fs::path root = fs::canonical(dir_.path());
  fs::path app = root / "app";
  fs::path data = root / "config" / std::string(kBundleIdentifier);
  fs::path state = root / "state" / std::string(kBundleIdentifier);
};

TEST_F(CliTest, ScanPrintsWhatAPassWouldDeliverAndWritesNothing) {
  const auto result = run(scan_args());
  ASSERT_EQ(result.status, 0) << result.err;
  const auto activity = Json::parse(result.out);
  ASSERT_EQ(activity["blocks"].size(), 1U);
  EXPECT_EQ(activity["blocks"][0]["description"], "scan me");
  EXPECT_EQ(activity["blocks"][0]["projectId"], "p1");
  EXPECT_EQ(activity["blocks"][0]["end"], stamp(90));
  // The first space in the whole output must be the one inside "scan me", 4 characters in, so none
  // separates JSON members.
  EXPECT_EQ(result.out.find(' '), result.out.find("scan me") + 4) << "compact JSON";
  EXPECT_FALSE(fs::exists(state / "claude_code_state.json"));

  auto gap = scan_args();
  // The second --track-since, at 60, falls inside the turn; the block still reaches 90 instead of
  // being dropped.
  gap.insert(gap.end(), {std::string("--merge-gap-min"), "0", "--track-since", stamp(60)});
  EXPECT_EQ(Json::parse(run(gap).out)["blocks"][0]["end"], stamp(90)) << "later options win; work counts from the start";
}

TEST_F(CliTest, ScanCountsOnlyWorkBeforeNow) {
  auto args = scan_args();
  args.push_back("--now=" + stamp(30));
  const auto cut = Json::parse(run(args).out);
  ASSERT_EQ(cut["blocks"].size(), 1U);
  EXPECT_EQ(cut["blocks"][0]["end"], stamp(30)) << "the turn counts up to --now";
  // Ten seconds before the prompt, so no part of the turn remains.
  args.back() = "--now=" + stamp(-10);
  EXPECT_EQ(Json::parse(run(args).out)["blocks"], Json::array()) << "work after --now is not counted";
}

TEST_F(CliTest, ScanWithAStateFileKeepsItAndAcknowledges) {
  auto args = scan_args();
  args.insert(args.end(), {std::string("--state"), (root / "state.json").string()});
  const auto first = Json::parse(run(args).out);
  const auto id = first["blocks"][0]["id"].get<std::string>();
  args.insert(args.end(), {std::string("--ack"), id + ",unknown"});
  // The second run prints its pass first and acknowledges afterwards, so its output equals the
  // first run's. The third finds the block acknowledged and prints none. The unknown id in the
  // list does no harm.
  EXPECT_EQ(Json::parse(run(args).out), first) << "the pass before the acknowledgement";
  EXPECT_EQ(Json::parse(run(args).out)["blocks"], Json::array()) << "acknowledged, so nothing pending";
  std::ifstream file(root / "state.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto state = parse_state(text.str());
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->blocks.at(id).acked);
}

TEST_F(CliTest, BadOptionsExitWithStatusTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"scan", "--bogus"},
           {"scan", "--now", "yesterday"},
           {"scan", "--merge-gap-min", "-1"},
           {"scan", "--projects-dir"},
           {"scan", "--folders", "/no/such/file.json"},
           {"frobnicate"},
           {}}) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args.back());
    // Exactly one line feed: the error is a single line, without a usage text after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

TEST_F(CliTest, StatusPrintsTheSavedState) {
  auto args = scan_args();
  fs::create_directories(state);
  // The scan saves to the path where status looks by default, so status can report a repository
  // without running a pass itself.
  args.insert(args.end(), {std::string("--state"), (state / "claude_code_state.json").string()});
  ASSERT_EQ(run(args).status, 0);
  const auto result = run({"status"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto status = Json::parse(result.out);
  EXPECT_EQ(status["enabled"], false);
  EXPECT_EQ(status["projectsDir"], (root / "claude" / "projects").string());
  ASSERT_EQ(status["repos"].size(), 1U);
  EXPECT_EQ(status["repos"][0]["key"], app.string());
}

}  // namespace
}  // namespace wrenfield::claude_code
