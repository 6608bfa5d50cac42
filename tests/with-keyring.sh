#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked keyring of its own.
set -e
if [ -z "$WRENFIELD_KEYRING_INNER" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -m 700 "$home/runtime"
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" WRENFIELD_KEYRING_INNER=1
  unset DISPLAY
  dbus-run-session -- "$0" "$@"
  exit $?
fi
printf 'wrenfield-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
