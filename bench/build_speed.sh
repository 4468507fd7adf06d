#!/usr/bin/env bash
# Compares the build and test speed of two revisions on this machine, in one
# run, each in a clean worktree of its own under a temporary folder:
#   bench/build_speed.sh [--quick] [BEFORE [AFTER]]   (default: ed248b2 HEAD)
# Measures, with ccache off so neither side profits from the other's work:
#   clean build       cmake --preset asan, then a full build
#   touch scan.cpp    rebuild after touching one command's source
#   touch result.hpp  rebuild after touching the header nearly every file reads
#   asan tests        ctest --preset asan -j$(nproc), nothing excluded
# --quick skips the clean build and the test run: each revision is then built
# with ccache on first, and only the two rebuilds are timed.
# Prints one row per measure: seconds before, seconds after, after/before.
set -euo pipefail
shopt -s inherit_errexit

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
repo="$(cd "$(dirname "$0")/.." && pwd)"
before_rev="$(git -C "$repo" rev-parse --verify "${1:-ed248b2}^{commit}")"
after_rev="$(git -C "$repo" rev-parse --verify "${2:-HEAD}^{commit}")"

work="$(mktemp -d "${TMPDIR:-/tmp}/lf-build-speed.XXXXXX")"
cleanup() {
  for side in before after; do
    if [ -d "$work/$side" ]; then git -C "$repo" worktree remove --force "$work/$side" || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

log="$work/log"
say() { printf '%s\n' "$*" >&2; }
# Runs a command with its output in the log; on failure shows the log's end.
quiet() {
  if ! "$@" >>"$log" 2>&1; then
    say "build_speed: failed: $*"
    tail -40 "$log" >&2
    exit 1
  fi
}
now() { date +%s.%N; }
# Seconds a command takes, printed to stdout; the command's output goes to the log.
timed() {
  local start
  start="$(now)"
  quiet "$@"
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'
}

# The sides are built the same way: same presets, same environment.
export CCACHE_NOHASHDIR=1
for side in before after; do
  rev="$before_rev"
  if [ "$side" = after ]; then rev="$after_rev"; fi
  say "build_speed: $side = $(git -C "$repo" log -1 --format='%h %s' "$rev" | cut -c1-72)"
  quiet git -C "$repo" worktree add --detach "$work/$side" "$rev"
  # The web interface's packages are the same for both and not what is
  # measured: installed before any clock starts.
  if [ -x "$work/$side/scripts/ui-deps" ]; then quiet "$work/$side/scripts/ui-deps"; fi
done

# The command source the rebuild touches, wherever the revision keeps it.
find_source() {
  local found
  found="$(cd "$1" && git ls-files 'src/*scan.cpp' | grep -E '(^|/)commands/(.*/)?scan\.cpp$' | head -1)"
  if [ -z "$found" ]; then
    say "build_speed: no commands/scan.cpp in $1"
    exit 1
  fi
  printf '%s/%s' "$1" "$found"
}

configure_and_build() {
  (cd "$1" && cmake --preset asan && cmake --build --preset asan)
}
rebuild() {
  (cd "$1" && cmake --build --preset asan)
}
run_tests() {
  (cd "$1" && ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ctest --preset asan -j "$(nproc)")
}

declare -A seconds
measures=()
# Times one step on both sides, one after the other, so both meet the same
# machine load as nearly as a single run allows.
measure() {
  local name="$1"
  shift
  measures+=("$name")
  for side in before after; do
    say "build_speed: $name ($side)"
    seconds["$name,$side"]="$("$@" "$work/$side")"
  done
}
touch_then_rebuild() {
  touch "$2"
  timed rebuild "$1"
}
touch_command() { touch_then_rebuild "$1" "$(find_source "$1")"; }
touch_result() { touch_then_rebuild "$1" "$1/src/base/result.hpp"; }
tests_on() {
  local start status=0
  start="$(now)"
  run_tests "$1" >>"$log" 2>&1 || status=$?
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'
  if [ "$status" -ne 0 ]; then printf ' (failed)'; fi
}

if [ "$quick" = 1 ]; then
  for side in before after; do
    say "build_speed: building $side with ccache (not timed)"
    CCACHE_BASEDIR="$work/$side" quiet configure_and_build "$work/$side"
  done
  export CCACHE_DISABLE=1
else
  export CCACHE_DISABLE=1
  measure "clean asan build" timed configure_and_build
fi
measure "touch commands/scan.cpp" touch_command
measure "touch base/result.hpp" touch_result
if [ "$quick" = 0 ]; then
  measure "asan test run" tests_on
fi

printf '\n%s (%s cores)\n' "$(git -C "$repo" log -1 --format=%h "$before_rev") -> $(git -C "$repo" log -1 --format=%h "$after_rev")" "$(nproc)"
printf '%-26s %10s %10s %7s\n' measure "before s" "after s" ratio
for name in "${measures[@]}"; do
  b="${seconds["$name,before"]}"
  a="${seconds["$name,after"]}"
  printf '%-26s %10s %10s %7s\n' "$name" "$b" "$a" \
    "$(awk -v a="${a%% *}" -v b="${b%% *}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
done
