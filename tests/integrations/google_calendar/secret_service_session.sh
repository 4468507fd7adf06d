#!/bin/sh
# Runs the SystemKeychain tests of the test program $1 against real D-Bus
# sessions of their own, never the user's: once with no Secret Service at all
# (a bus that can start no services) and once with a GNOME Keyring started
# and unlocked for the run, its keyrings in a fresh home folder.
set -eu
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" LF_SECRET_SERVICE_TEST=1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

cat > "$scratch/bare-session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/run</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
LF_SECRET_SERVICE_ABSENT=1 timeout 60 dbus-run-session --config-file="$scratch/bare-session.conf" -- \
  "$program" --gtest_filter='SystemKeychain.WithoutASecretService*'

# The password creates the login keyring on first unlock, so nothing prompts.
timeout 300 dbus-run-session -- sh -c \
  'printf lumenfold-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$0" --gtest_filter="SystemKeychain.Stores*"' \
  "$program"
