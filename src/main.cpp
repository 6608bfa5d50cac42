// The process entry: subcommands that need no window first, then the application.

#include <cstdio>
#include <string_view>

#include "app.h"

#if __has_include("shell/gtk/gtk_shell.h")
#include "shell/gtk/gtk_shell.h"
#define WRENFIELD_HAS_WINDOW_SHELL 1
#endif

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  (void)command;
#ifdef WRENFIELD_HAS_WINDOW_SHELL
  wrenfield::Runtime runtime;
  auto shell = wrenfield::shell::make_gtk_shell(argc, argv);
  return wrenfield::run(*shell, runtime);
#else
  std::fputs("wrenfield: this build has no window shell yet; only its tests run.\n", stderr);
  return 1;
#endif
}
