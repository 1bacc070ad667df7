#!/usr/bin/env bash
# Runs each benchmark program on the virtual machine, the tree interpreter and
# Lua 5.4, checks that they agree, and prints the time ratios VM/Lua and
# interpreter/Lua. Usage: bench/compare.sh [path to lclrun]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
lclrun=${1:-}
if [ -z "$lclrun" ]; then
  build="$top/build/bench"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_BENCH=ON -DTOLVA_TESTS=OFF >/dev/null
  cmake --build "$build" --target lclrun >/dev/null
  lclrun="$build/lclrun"
fi
lua=${LUA:-lua5.4}

# Best of three wall-clock runs, in nanoseconds.
best() {
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s%N)
    t=$((e - s))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}

printf "%-8s %9s %9s %9s %8s %8s\n" program lua vm interp vm/lua int/lua
# Scripts the programs call live in lcl/lib and are loaded with every program.
lib=("$here"/lcl/lib/*.lcl)
for src in "$here"/lcl/*.lcl; do
  name=$(basename "$src" .lcl)
  vm_out=$("$lclrun" "$src" "${lib[@]}" 2>/dev/null || echo FAILED)
  int_out=$("$lclrun" -oldexec "$src" "${lib[@]}" 2>/dev/null || echo FAILED)
  lua_out=$("$lua" "$here/lua/$name.lua")
  [ "$lua_out" = true ] && lua_out=1
  for out in "$vm_out" "$int_out"; do
    if [ "$out" != "$lua_out" ]; then echo "$name: results differ (vm $vm_out, interpreter $int_out, lua $lua_out)" >&2; fi
  done
  tl=$(best "$lua" "$here/lua/$name.lua")
  tv=$(best "$lclrun" "$src" "${lib[@]}")
  ti=$(best "$lclrun" -oldexec "$src" "${lib[@]}")
  awk -v n="$name" -v l="$tl" -v v="$tv" -v i="$ti" \
    'BEGIN { printf "%-8s %9.3f %9.3f %9.3f %8.2f %8.2f\n", n, l / 1e9, v / 1e9, i / 1e9, v / l, i / l }'
done
