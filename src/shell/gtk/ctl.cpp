/*
 * Talks to the running copy over its instance socket, one JSON object per line. run_ctl sorts the
 * arguments: --events streams, and another word is a command name with optional JSON arguments.
 * run_command finishes its local checks (arguments, password, refused commands) before it
 * connects, so a usage mistake answers 64 even when nothing is running. Results go to standard
 * output, prompts and errors to standard error, so the output can be piped.
 */
#include "shell/gtk/ctl.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_folders.h"
#include "shell/gtk/instance_protocol.h"
#include "shell/gtk/instance_socket.h"

namespace wrenfield::shell::gtk {
namespace {

constexpr int kRejected = 1, kNotRunning = 2, kUsage = 64;

int usage() {
  std::fputs(ctl_usage().c_str(), stderr);
  return kUsage;
}

std::unique_ptr<Connection> connect_or_say() {
  // Without a home folder there is no socket to find, so nothing can be running for this user.
  const auto folders = app_folders();
  auto connection = folders ? connect_instance(folders->socket) : nullptr;
  if (!connection) std::fputs("Wrenfield is not running.\n", stderr);
  return connection;
}

int print_events() {
  auto connection = connect_or_say();
  if (!connection) return kNotRunning;
  // The first line that comes back is read and dropped; printing starts with the line after it.
  if (!connection->send_line(R"({"op":"events"})") || !connection->read_line()) return kNotRunning;
  while (auto line = connection->read_line()) {
    std::fputs(line->c_str(), stdout);
    std::fputc('\n', stdout);
    // Into a pipe, standard output is buffered in blocks; the flush lets a reader see each event
    // as it happens.
    std::fflush(stdout);
  }
  // Losing the connection after the stream has begun is its normal end, so the status is 0.
  return 0;
}

// One line from standard input, unechoed when it is a terminal; nothing at end of input.
std::optional<std::string> read_password() {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::fputs("Password: ", stderr);
    // The saved settings stay untouched for the restore below; the copy differs in the echo flag
    // alone. TCSAFLUSH also drops what was typed before the prompt.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Restored before the result is looked at, so end of input doesn't leave the terminal without
    // echo.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!read) return std::nullopt;
  // Input with CRLF line ends leaves a carriage return that getline keeps: "abc\r" becomes "abc".
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

int run_command(const std::string& command, const char* args_text) {
  Json args = Json::object();
  if (args_text) {
    args = parse_outside_json(args_text);
    if (!args.is_object()) {
      std::fputs("JSON-ARGS must be one JSON object, for example '{\"minutes\":5}'.\n", stderr);
      return kUsage;
    }
  }
  // A password on the command line is there for every `ps` to see: it comes from standard input.
  if (command == "auth_sign_in" && args.contains("input") && args["input"].is_object() &&
      !args["input"].contains("password")) {
    auto password = read_password();
    if (!password) {
      std::fputs("auth_sign_in reads the password from standard input, and none came.\n", stderr);
      return kUsage;
    }
    args["input"]["password"] = std::move(*password);
  }
  if (refused_from_terminal(command)) {
    std::fprintf(stderr, "%s carries the session token and does not run from a terminal\n", command.c_str());
    return kRejected;
  }
  auto connection = connect_or_say();
  if (!connection) return kNotRunning;
  Json request = {{"op", "invoke"}, {"command", command}, {"args", args}};
  if (!connection->send_line(request.dump())) return kNotRunning;
  const auto line = connection->read_line();
  // With no line the answer is a null Json, which fails the object check below just as a reply
  // that is not an object does.
  const Json answer = line ? parse_outside_json(*line) : Json();
  if (!answer.is_object()) {
    std::fputs("Wrenfield ended before it answered.\n", stderr);
    return kNotRunning;
  }
  if (answer.value("ok", false)) {
    std::puts(answer.value("result", Json()).dump().c_str());
    return 0;
  }
  std::fprintf(stderr, "%s\n", answer.value("error", std::string("the command failed")).c_str());
  return kRejected;
}

}  // namespace

std::string ctl_usage() {
  return "usage: wrenfield ctl COMMAND [JSON-ARGS]   run a command, print its JSON result\n"
         "       wrenfield ctl --events              print every event the program emits\n";
}

int run_ctl(int argc, char** argv) {
  if (argc < 1 || argc > 2) return usage();
  const std::string_view first = argv[0];
  if (first == "--events") return argc == 1 ? print_events() : usage();
  if (first.empty() || first.starts_with('-')) return usage();
  return run_command(std::string(first), argc == 2 ? argv[1] : nullptr);
}

}  // namespace wrenfield::shell::gtk
