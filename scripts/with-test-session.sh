#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a private D-Bus session with a throw-away, unlocked keyring,
# so keyring tests never touch the user's own secrets.
set -euo pipefail
if [ "${PEL_IN_TEST_SESSION:-}" != 1 ]; then
  export PEL_IN_TEST_SESSION=1
  scratch=$(mktemp -d /tmp/pel-session-XXXXXX)
  mkdir -p "$scratch/home" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  trap 'rm -rf "$scratch"' EXIT
  HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
    dbus-run-session -- "$0" "$@"
  exit $?
fi
printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$@"
