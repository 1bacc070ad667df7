#!/usr/bin/env bash
# Runs each benchmark program on the virtual machine, the tree interpreter and
# Lua 5.4 (each written as Lua is usually written: numeric for loops, locals,
# tables from 1), checks that they agree, and prints the CPU-time ratios VM/Lua
# and interpreter/Lua and the peak memory of each side. The times are the CPU
# seconds each side spends running the program (lclrun and the Lua twins print
# them on standard error), so process start and compilation do not count; peak
# memory is the whole process's largest resident set. Then it times compiling
# two large generated scripts. Usage: bench/compare.sh [path to lclrun]
# RUNS (default 3) sets how many runs the best time is taken from; PROGRAMS
# (names separated by blanks) picks programs; TIMEOUT (seconds, default 300)
# bounds each run; COMPILE=0 leaves out the compile times.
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
limit=${TIMEOUT:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
err="$work/err" mem="$work/mem"

# Runs the command RUNS times; sets out (its standard output), t (the best of
# the seconds it printed last on standard error) and kb (the largest peak
# resident set of the runs, in KiB). A run that fails or times out sets out to
# FAILED and t to "-".
best() {
  t="" kb=0
  for ((k = 0; k < runs; ++k)); do
    if ! out=$(/usr/bin/time -f %M -o "$mem" timeout -k 5 "$limit" "$@" 2>"$err"); then
      out=FAILED t="-" kb="-"
      return
    fi
    local s m
    s=$(tail -n 1 "$err")
    m=$(tail -n 1 "$mem")
    s=$(awk -v a="$s" 'BEGIN { printf "%.3f", a }')
    if [ -z "$t" ] || awk -v a="$s" -v b="$t" 'BEGIN { exit !(a < b) }'; then t=$s; fi
    if [ "$m" -gt "$kb" ]; then kb=$m; fi
  done
}

# a/b with two decimals, or "-" where either is missing (or b is at most $3).
ratio() {
  awk -v a="$1" -v b="$2" -v floor="${3:-0}" \
    'BEGIN { if (a == "-" || b == "-" || b <= floor) print "-"; else printf "%.2f", a / b }'
}
# a-b, or "-" where either is missing.
minus() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else print a - b }'; }

# Scripts the programs call live in lcl/lib and are loaded with every program.
lib=()
for f in "$here"/lcl/lib/*.lcl; do [ -e "$f" ] && lib+=("$f"); done
# What each side's process holds before a program does anything (code, libraries,
# the engine's tables): the growth columns are the peak less this, and their
# ratios are left out ("-") where Lua grows by less than 1 MiB (noise).
echo "return 0;" >"$work/empty.lcl"
echo 'io.stderr:write("0\n") print(0)' >"$work/empty.lua"
best "$lua" "$work/empty.lua"; base_lua=$kb
best "$lclrun" "$work/empty.lcl"; base_vm=$kb
best "$lclrun" -oldexec "$work/empty.lcl"; base_int=$kb
echo "CPU seconds (best of $runs), peak resident KiB, and the peak's growth over an empty program" \
  "(lua $base_lua, vm $base_vm, interpreter $base_int KiB)"
printf "%-10s %8s %8s %8s %7s %7s %8s %8s %8s %8s %8s %8s %7s %7s\n" program lua vm interp vm/lua int/lua \
  lua_KiB vm_KiB int_KiB lua_grow vm_grow int_grow vm/lua int/lua
differ=()
for src in "$here"/lcl/*.lcl; do
  name=$(basename "$src" .lcl)
  if [ -n "${PROGRAMS:-}" ] && [[ " $PROGRAMS " != *" $name "* ]]; then continue; fi
  # A first line "// lclrun: OPTIONS" gives lclrun options (such as -instances N).
  read -r -a opts <<<"$(sed -n '1s|^// lclrun: ||p' "$src")"
  best "$lua" "$here/lua/$name.lua"; lua_out=$out; tl=$t; ml=$kb
  [ "$lua_out" = true ] && lua_out=1
  best "$lclrun" "${opts[@]}" "$src" "${lib[@]}"; vm_out=$out; tv=$t; mv=$kb
  best "$lclrun" -oldexec "${opts[@]}" "$src" "${lib[@]}"; int_out=$out; ti=$t; mi=$kb
  # Sides that compute different results are not compared: the row shows no
  # ratio, and the script fails at the end.
  if [ "$vm_out" != "$lua_out" ] || [ "$int_out" != "$lua_out" ]; then
    echo "$name: results differ (vm $vm_out, interpreter $int_out, lua $lua_out)" >&2
    differ+=("$name")
    printf "%-10s %8s %8s %8s %7s %7s   results differ\n" "$name" "$tl" "$tv" "$ti" "-" "-"
    continue
  fi
  gl=$(minus "$ml" "$base_lua") gv=$(minus "$mv" "$base_vm") gi=$(minus "$mi" "$base_int")
  printf "%-10s %8s %8s %8s %7s %7s %8s %8s %8s %8s %8s %8s %7s %7s\n" "$name" "$tl" "$tv" "$ti" \
    "$(ratio "$tv" "$tl")" "$(ratio "$ti" "$tl")" "$ml" "$mv" "$mi" "$gl" "$gv" "$gi" \
    "$(ratio "$gv" "$gl" 1024)" "$(ratio "$gi" "$gl" 1024)"
done
# Ends the script with failure when some program's results differed.
finish() {
  if [ "${#differ[@]}" -gt 0 ]; then
    echo "compare.sh: results differ for: ${differ[*]}" >&2
    exit 1
  fi
  exit 0
}

[ "${COMPILE:-1}" = 0 ] && finish
# Compile times (CPU seconds, best of RUNS): 20,000 statement lines, and 10,000
# locals each declared and assigned.
{
  echo "var s, i; s = 0; i = 1;"
  for ((k = 0; k < 20000; ++k)); do echo "s += i;"; done
  echo "return s;"
} >"$work/lines.lcl"
{
  printf "var v0"
  for ((k = 1; k < 10000; ++k)); do printf ", v%d" "$k"; done
  echo ";"
  for ((k = 0; k < 10000; ++k)); do echo "v$k = $k;"; done
  echo "return v9999;"
} >"$work/locals.lcl"
printf "\n%-22s %9s %9s %9s\n" compile seconds target KiB
for c in "lines:20,000 lines:0.5" "locals:10,000 locals:0.2"; do
  IFS=: read -r file label target <<<"$c"
  best "$lclrun" -compileonly "$work/$file.lcl"
  printf "%-22s %9s %9s %9s\n" "$label" "$t" "$target" "$kb"
done
finish
