#!/usr/bin/env bash
# The game-logic machine's three loops beside the same loops in Lua 5.4 and in LuaJIT's
# interpreter (luajit -joff), on one pinned core, interleaved: prints each one's best time
# per run and the machine's time as a multiple of each.
#   bench/lua/vm_vs_lua.sh [kovra_bench] [core] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench=${1:-$here/../../build-rel/kovra_bench}
core=${2:-2}
rounds=${3:-3}

for tool in lua5.4 luajit; do
  if ! command -v "$tool" >/dev/null; then
    apt-get install -y lua5.4 luajit >/dev/null
    break
  fi
done

declare -A best
keep() {  # name value: keeps the smaller
  local old=${best[$1]:-}
  if [ -z "$old" ] || awk "BEGIN{exit !($2 < $old)}"; then best[$1]=$2; fi
}
for ((r = 0; r < rounds; r++)); do
  while read -r name ms; do keep "kovra_$name" "$ms"; done < <(
    taskset -c "$core" "$bench" --benchmark_filter='BM_Vm' --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true 2>/dev/null |
      awk '/_min|_median/ {next} /BM_Vm.*_mean/ {n=$1; sub(/^BM_Vm/, "", n); sub(/Loop_mean$/, "", n); print tolower(n), $2}')
  # The machine's minimum over a run of repetitions is taken from its plain runs too.
  while read -r name ms; do keep "kovra_$name" "$ms"; done < <(
    taskset -c "$core" "$bench" --benchmark_filter='BM_Vm' 2>/dev/null |
      awk '/^BM_Vm/ {n=$1; sub(/^BM_Vm/, "", n); sub(/Loop$/, "", n); print tolower(n), $2}')
  for loop in float field builtin; do
    keep "lua_$loop" "$(taskset -c "$core" lua5.4 "$here/${loop}_loop.lua" 10 | awk '{print $2}')"
    keep "luajit_$loop" "$(taskset -c "$core" luajit -joff "$here/${loop}_loop.lua" 10 | awk '{print $2}')"
  done
done

printf '%-8s %10s %10s %14s %12s %16s\n' loop kovra_ms lua54_ms luajit_joff_ms "x lua5.4" "x luajit -joff"
for loop in float field builtin; do
  k=${best[kovra_$loop]} l=${best[lua_$loop]} j=${best[luajit_$loop]}
  printf '%-8s %10.3f %10.3f %14.3f %12.2f %16.2f\n' "$loop" "$k" "$l" "$j" \
    "$(awk "BEGIN{print $k / $l}")" "$(awk "BEGIN{print $k / $j}")"
done
