#!/usr/bin/env bash
# The floor check passes an include that goes down and names one that goes up.
set -euo pipefail
check="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/src/base" "$root/src/lib"
printf '#pragma once\n' > "$root/src/base/low.hpp"
printf '#pragma once\n#include "base/low.hpp"\n' > "$root/src/lib/high.hpp"
"$check" "$root" || { echo "a downward include was refused"; exit 1; }

printf '#pragma once\n\n#include "lib/high.hpp"\n' > "$root/src/base/low.hpp"
if out="$("$check" "$root")"; then echo "an upward include passed"; exit 1; fi
expected="src/base/low.hpp:3: includes lib/high.hpp (floor 4) from floor 1"
[ "$out" = "$expected" ] || { echo "got: $out"; echo "expected: $expected"; exit 1; }

mkdir -p "$root/src/nowhere"
printf '#include "base/low.hpp"\n' > "$root/src/nowhere/stray.cpp"
out="$("$check" "$root" || true)"
grep -qx 'src/nowhere/stray.cpp: not on any floor (add its folder to scripts/floors)' <<<"$out" ||
  { echo "a file off every floor passed: $out"; exit 1; }
echo "1 passed, 0 failed"
