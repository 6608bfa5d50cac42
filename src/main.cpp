// The desktop program: `wrenfield` hands it every launch that is not a terminal command. Run
// directly it answers the terminal commands too.

#include <sys/stat.h>

#include <cstdio>

#include "app.h"
#include "terminal/terminal.h"

#if __has_include("shell/gtk/gtk_shell.h")
#include "shell/gtk/gtk_shell.h"
#define WRENFIELD_HAS_WINDOW_SHELL 1
#endif

int main(int argc, char** argv) {
  // What the program and its page processes create (settings, state, page storage, caches) is
  // its user's alone.
  ::umask(077);
  if (const auto status = wrenfield::terminal::run(argc, argv)) return *status;
#ifdef WRENFIELD_HAS_WINDOW_SHELL
  // The shell first: a launch handed to the running copy ends inside it, before any thread starts.
  auto shell = wrenfield::shell::make_gtk_shell(argc, argv);
  wrenfield::Runtime runtime;
  return wrenfield::run(*shell, runtime);
#else
  std::fputs("wrenfield: this build has no window shell yet; only its tests run.\n", stderr);
  return 1;
#endif
}
