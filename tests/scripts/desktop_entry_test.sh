#!/usr/bin/env bash
# The desktop entry's Exec line for program paths with every kind of character
# the desktop reserves: the exact line written, and that the desktop's opener
# (gio) then starts the program at that very path with the link. Paths
# without a reserved character are also opened by Debian's xdg-open, whose
# generic opener takes no quoting at all (nor a path with a blank, quoted or
# not). Paths a key file cannot hold are refused.
#   desktop_entry_test.sh <scripts/desktop-entry>
set -euo pipefail
entry="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
# The expected lines below hold the folder as it is.
[[ $root =~ ^[A-Za-z0-9/._-]+$ ]] || { echo "the temporary folder needs a plain path, not $root"; exit 1; }

mkdir -p "$root/data/applications" "$root/config" "$root/run"
chmod 700 "$root/run"
printf '[Default Applications]\nx-scheme-handler/lftest=lf-test.desktop\n' >"$root/config/mimeapps.list"
record="$root/record"
opener_env=(env -i PATH="/usr/bin:/bin" HOME="$root" DISPLAY="${DISPLAY:-:0}" XDG_DATA_HOME="$root/data"
  XDG_CONFIG_HOME="$root/config" XDG_DATA_DIRS=/usr/share XDG_RUNTIME_DIR="$root/run"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-bus")

passed=0
failed=0
fail() {
  echo "FAILED - $1"
  failed=$((failed + 1))
}

# What the program at `$1` was started with, NUL-separated: its own path, then the link.
expect_started() {
  local what=$1 path=$2 link=$3
  for _ in $(seq 1 200); do
    [ -f "$record" ] && break
    sleep 0.05
  done
  if [ ! -f "$record" ]; then
    fail "$what: the program was not started"
    return
  fi
  if cmp -s "$record" <(printf '%s\0' "$path" "$link"); then
    passed=$((passed + 1))
  else
    fail "$what: started as $(tr '\0' '|' <"$record")"
  fi
  rm -f "$record"
}

names=() tails=() lines=() openers=()
row() {
  names+=("$1")
  tails+=("$2")
  lines+=("$3")
  openers+=("$4")
}
# name, path under the folder, the Exec line (@ for the folder), the openers that start it
row plain 'bin/lumenfold_photographer' '@/bin/lumenfold_photographer %u' 'gio xdg-open'
row non-ascii 'Photographie_été/lumenfold_photographer' '@/Photographie_été/lumenfold_photographer %u' 'gio xdg-open'
row space 'Lumenfold Photographer/lumenfold photographer' '"@/Lumenfold Photographer/lumenfold photographer" %u' gio
row double-quote 'say "cheese"/prog' '"@/say \\"cheese\\"/prog" %u' gio
row single-quote "Ines's shoots/prog" "\"@/Ines's shoots/prog\" %u" gio
row backslash 'back\slash/prog' '"@/back\\\\slash/prog" %u' gio
row dollar '$HOME/prog' '"@/\\$HOME/prog" %u' gio
row backtick '`id`/prog' '"@/\\`id\\`/prog" %u' gio
# GLib looks for the program before it reads %% as %, so neither opener here
# starts a program whose path holds a percent sign; the line is the standard one.
row percent '100%/prog' '@/100%%/prog %u' ''
row field-code '50% %u off/prog' '"@/50%% %%u off/prog" %u' ''
row shell-signs 'a;b&c|d<e>f(g)h*i?j#k~l/prog' '"@/a;b&c|d<e>f(g)h*i?j#k~l/prog" %u' gio
row newline-tab $'new\nline\tand tab/prog' '"@/new\nline\tand tab/prog" %u' gio

for i in "${!names[@]}"; do
  name=${names[$i]}
  program="$root/${tails[$i]}"
  mkdir -p "$(dirname "$program")"
  printf '#!/bin/sh\nprintf '\''%%s\\0'\'' "$0" "$@" >"%s.part" && mv "%s.part" "%s"\n' "$record" "$record" "$record" >"$program"
  chmod +x "$program"
  "$entry" "$program" lftest >"$root/data/applications/lf-test.desktop"
  exec_line="$(sed -n 's/^Exec=//p' "$root/data/applications/lf-test.desktop")"
  expected=${lines[$i]//@/$root}
  if [ "$exec_line" = "$expected" ]; then
    passed=$((passed + 1))
  else
    fail "$name: Exec=$exec_line, expected Exec=$expected"
  fi
  link="lftest://auth/verify?token=t%2B$i&email=a%40example.com"
  for opener in ${openers[$i]}; do
    rm -f "$record"
    case "$opener" in
      gio) out="$("${opener_env[@]}" gio open "$link" 2>&1)" || { fail "$name: gio open failed: $out"; continue; } ;;
      xdg-open) out="$("${opener_env[@]}" xdg-open "$link" 2>&1)" || { fail "$name: xdg-open failed: $out"; continue; } ;;
    esac
    expect_started "$name, $opener" "$program" "$link"
  done
  rm -f "$program"
done

# Refused: nothing on standard output, status 2.
refused() {
  local what=$1
  shift
  local out status=0
  out="$("$entry" "$@" 2>/dev/null)" || status=$?
  if [ "$status" -eq 2 ] && [ -z "$out" ]; then
    passed=$((passed + 1))
  else
    fail "$what: status $status, output $out"
  fi
}
refused "a relative path" 'build/lumenfold_photographer' lumenfold
refused "a control character" $'/opt/a\x01b/prog' lumenfold
refused "bytes that are not UTF-8" $'/opt/caf\xe9/prog' lumenfold
refused "a scheme with a colon" /opt/prog 'lumenfold:'
refused "no scheme" /opt/prog

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
