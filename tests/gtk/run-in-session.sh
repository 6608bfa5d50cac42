#!/usr/bin/env bash
# Runs one command as a fresh desktop session would: a virtual display, a private D-Bus
# session with a StatusNotifierWatcher and an unlocked keyring, and empty HOME and XDG folders.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_STATE_HOME=$scratch/state
export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GTK_A11Y=none
export WRENFIELD_TEST_SCRATCH=$scratch

session=$(cat <<'INNER'
set -euo pipefail
# A login keyring made with a password becomes the default collection, where the program saves
# its session; with an empty one, saving would wait on a prompt nobody answers.
eval "$(printf 'wrenfield-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
gtk-sni-tray-standalone --watcher --top >"$WRENFIELD_TEST_SCRATCH/tray-host.log" 2>&1 &
host=$!
# The watcher owns its name once the host is up.
for _ in $(seq 300); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$host" 2>/dev/null || true
exit $status
INNER
)
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- bash -c "$session" session "$@"
