#!/bin/sh
# Runs a test program with a Secret Service of its own: a private session bus
# and an unlocked GNOME Keyring (empty password) whose files live in a scratch
# folder, so the user's own keyring and home are never touched. The keyring
# daemon ends with the bus, and the bus with the program.
#
#   with_secret_service.sh PROGRAM [ARGUMENT]...
#
# AMBRO_TEST_SECRET_SERVICE=1 tells the program that the service is there.
# Without dbus-run-session or gnome-keyring-daemon the program runs without
# it, and its keyring tests skip.
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ambro-keyring.XXXXXX")
# The keyring daemon may still be writing its files as the bus ends.
trap 'rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; }' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_RUNTIME_DIR="$scratch/run"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL AMBRO_PASSWORD

if ! command -v dbus-run-session >/dev/null 2>&1 ||
   ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "with_secret_service.sh: no dbus-run-session or gnome-keyring-daemon" >&2
  "$@"
  exit 0
fi

export AMBRO_TEST_SECRET_SERVICE=1
# An empty line is the keyring's password: the login keyring is made and
# left unlocked, so nothing ever prompts.
dbus-run-session -- sh -c \
  'printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
  sh "$@"
