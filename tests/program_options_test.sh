#!/bin/sh
# `wrenfield --help` and `--version` answer without a display, as command-line programs do.
# Arguments: the program and its version.
set -u
program=$1 version=$2
unset DISPLAY WAYLAND_DISPLAY

help=$("$program" --help) || { echo "--help exited $?"; exit 1; }
for expected in "--background" "wrenfield ctl COMMAND" "wrenfield ctl --events" "wrenfield claude-code scan" \
                "wrenfield claude-code status" "--version"; do
  case $help in *"$expected"*) ;; *) echo "--help does not mention $expected"; exit 1 ;; esac
done

printed=$("$program" --version) || { echo "--version exited $?"; exit 1; }
[ "$printed" = "wrenfield $version" ] || { echo "--version printed '$printed'"; exit 1; }
