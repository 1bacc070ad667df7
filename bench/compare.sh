#!/usr/bin/env bash
# Runs each benchmark program on the virtual machine, the tree interpreter and
# Lua 5.4, checks that they agree, and prints the time ratios VM/Lua and
# interpreter/Lua. The times are those each side spends running the program
# (lclrun and the Lua twins print them on standard error), so process start
# and compilation do not count. Usage: bench/compare.sh [path to lclrun]
# RUNS (default 3) sets how many runs the best time is taken from; PROGRAMS
# (names separated by blanks) picks programs.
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
runs=${RUNS:-3}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# Runs the command RUNS times; sets out (its standard output) and t (the best
# of the seconds it printed last on standard error).
best() {
  t=""
  for ((k = 0; k < runs; ++k)); do
    out=$("$@" 2>"$err" || echo FAILED)
    local s
    s=$(tail -n 1 "$err")
    if [ -z "$t" ] || awk -v a="$s" -v b="$t" 'BEGIN { exit !(a < b) }'; then t=$s; fi
  done
}

printf "%-8s %9s %9s %9s %8s %8s\n" program lua vm interp vm/lua int/lua
# Scripts the programs call live in lcl/lib and are loaded with every program.
lib=()
for f in "$here"/lcl/lib/*.lcl; do [ -e "$f" ] && lib+=("$f"); done
for src in "$here"/lcl/*.lcl; do
  name=$(basename "$src" .lcl)
  if [ -n "${PROGRAMS:-}" ] && [[ " $PROGRAMS " != *" $name "* ]]; then continue; fi
  best "$lua" "$here/lua/$name.lua"; lua_out=$out; tl=$t
  [ "$lua_out" = true ] && lua_out=1
  best "$lclrun" "$src" "${lib[@]}"; vm_out=$out; tv=$t
  best "$lclrun" -oldexec "$src" "${lib[@]}"; int_out=$out; ti=$t
  for o in "$vm_out" "$int_out"; do
    if [ "$o" != "$lua_out" ]; then echo "$name: results differ (vm $vm_out, interpreter $int_out, lua $lua_out)" >&2; fi
  done
  awk -v n="$name" -v l="$tl" -v v="$tv" -v i="$ti" \
    'BEGIN { printf "%-8s %9.3f %9.3f %9.3f %8.2f %8.2f\n", n, l, v, i, v / l, i / l }'
done
