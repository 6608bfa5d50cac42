/*
 * Turns launching at login on and off through a desktop entry in the autostart directory; whether
 * that file exists is the whole state. Enabling finds the running executable, builds the entry's
 * text around it and writes the file, and disabling removes it. The macOS property list is only
 * built as text here, not written to disk.
 */
#include "shell/gtk/login_item.h"

#include <cstdlib>
#include <system_error>

#include "core/atomic_file.h"

namespace wrenfield::shell::gtk {
namespace {

// Goes over the input once, so the ampersand that starts a replacement is not escaped again.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Exec= quoting of the desktop entry format: a quoted argument with ", `, $ and \ escaped, and
// % doubled because field codes are expanded before quoting.
std::string exec_quote(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    // Two backslashes are written because the entry's string escapes are undone first, which
    // leaves one for the quoting: a$b goes out as "a\\$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::filesystem::path autostart_entry_path() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // An unset, empty or relative value falls through to HOME, as the base directory has to be
  // absolute.
  if (config_home && *config_home == '/') {
    base = config_home;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "/tmp") / ".config";
  }
  return base / "autostart" / "wrenfield.desktop";
}

std::string autostart_entry(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Wrenfield\n"
         "Comment=Time tracker in the menu bar\n"
         "Exec=" +
         exec_quote(executable.string()) +
         " --background\n"
         "Icon=wrenfield\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string launch_agent_plist(const std::string& label, const std::vector<std::string>& program_arguments) {
  std::string arguments;
  // Each argument gets an element of its own, so a space inside one does not split it.
  for (const auto& argument : program_arguments) arguments += "    <string>" + xml_escape(argument) + "</string>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "  <key>Label</key>\n"
         "  <string>" +
         xml_escape(label) +
         "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>\n" +
         arguments +
         "  </array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "</dict>\n"
         "</plist>\n";
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  // The kernel's link to the running binary, so the result does not depend on argv or the working
  // directory.
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return fail("couldn't find the program's path: {}", error.message());
  return path;
}

Result<bool> login_item_installed() {
  std::error_code error;
  // A missing file gives false without an error; what the entry contains is not looked at.
  const bool exists = std::filesystem::exists(autostart_entry_path(), error);
  if (error) return fail("couldn't read the autostart entry: {}", error.message());
  return exists;
}

Result<> set_login_item_installed(bool enabled) {
  const auto path = autostart_entry_path();
  std::error_code error;
  if (!enabled) {
    // Removing a file that is not there sets no error, so turning the item off twice succeeds.
    std::filesystem::remove(path, error);
    if (error) return fail(ErrorKind::storage, "couldn't remove {}: {}", path.string(), error.message());
    return {};
  }
  const auto executable = TRY(current_executable());
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return fail(ErrorKind::storage, "couldn't create {}: {}", path.parent_path().string(), error.message());
  // An entry already there is written anew, so a program that has moved gets its current path in.
  return replace_file(path, autostart_entry(executable));
}

}  // namespace wrenfield::shell::gtk
