#!/usr/bin/env bash
# Runs the host store's Secret Service tests twice, each in a private D-Bus session with a
# throw-away HOME: once with gnome-keyring unlocked on it, once on a bus where no Secret Service
# can be started.
set -euo pipefail
bin=$1
tmp=$(mktemp -d /tmp/quillet-keyring-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config \
  XDG_CACHE_HOME=$tmp/home/.cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

# With an empty password no default keyring is made and every store fails: use a real one.
dbus-run-session -- bash -c '
  echo -n quillet-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  exec "$0" --gtest_filter=-NoSecretService.*' "$bin"

# A session bus with no service folders: nothing answers for org.freedesktop.secrets.
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-run-session --config-file="$tmp/bus.conf" -- "$bin" --gtest_filter=NoSecretService.*
