#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Idempotent and non-interactive.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # shell libraries
  libasio-dev nlohmann-json3-dev libsimdjson-dev libfmt-dev libcurl4-openssl-dev libicu-dev
  libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-gtk3-dev libzstd-dev zstd libxss-dev libx11-dev
  # development server
  libsqlite3-dev libcpp-httplib-dev libargon2-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev time
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver
  haskell-gtk-sni-tray-utils chromium
  # the real program's tests: pointer and keys through XTest, and a window manager for focus
  libxtst6 openbox
  # fuzzing (clang 14 cannot compile std::expected)
  clang-19 libclang-rt-19-dev
  # web application
  nodejs
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm workspace: reinstall only when the lock file changed since the last install.
if [ -f package-lock.json ]; then
  stamp=node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
    touch "$stamp"
  fi
fi
