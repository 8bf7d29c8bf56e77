#!/usr/bin/env bash
# The game-logic machine's three loops beside the same loops in Lua 5.4 and in LuaJIT's
# interpreter (luajit -joff), like with like: processor time on every side (the benchmark's
# CPU column, os.clock in Lua), in samples of one kind: each the time of one run averaged
# over the runs that fill the same span (the benchmark's minimum time; timing.lua does as
# the benchmark library does), five samples a side and loop in a round. A round takes the
# loops one after another and a loop's three sides at once, in an order that turns from
# round to round, so that the sides of a loop meet the load of the same few seconds; each
# gives its median and least sample. Prints, per loop, the median of the rounds' medians
# and the least sample of all, the machine's time as a multiple of each, and the median of
# the rounds' own multiples of LuaJIT's median ("x rounds"). With a core given, everything
# runs pinned to it ("-": not pinned).
#   bench/lua/vm_vs_lua.sh [kovra_bench] [core] [rounds] [span seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench=${1:-$here/../../build-rel/kovra_bench}
core=${2:-2}
rounds=${3:-5}
span=${4:-0.5}
samples=5

for tool in lua5.4 luajit; do
  if ! command -v "$tool" >/dev/null; then
    apt-get install -y lua5.4 luajit >/dev/null
    break
  fi
done

pin=()
if [ "$core" != "-" ]; then pin=(taskset -c "$core"); fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
kovra_side() {  # loop: "kovra <loop> <median> <min>", from the CPU column (ms)
  local name="BM_Vm${1^}Loop"
  "${pin[@]}" "$bench" --benchmark_filter="^$name\$" --benchmark_repetitions=$samples \
    --benchmark_min_time="$span" --benchmark_format=csv 2>/dev/null |
    awk -F, -v n="\"$name\"" -v m="\"${name}_median\"" -v l="$1" '
      $1 == m { med = $4 }
      $1 == n && (low == "" || $4 + 0 < low + 0) { low = $4 }
      END { print "kovra", l, med, low }'
}
lua_side() {  # label loop tool...: "<label> <loop> <median> <min>"
  local label=$1 loop=$2; shift 2
  "${pin[@]}" "$@" "$here/${loop}_loop.lua" "$samples" "$span" | awk -v t="$label" -v l="$loop" '{print t, l, $2, $5}'
}
# Each round takes the loops one after another, and each loop's sides at once, in an order
# that turns from round to round, so that the sides of a loop meet the load of the same few
# seconds.
for ((r = 0; r < rounds; r++)); do
  for loop in float field builtin; do
    sides=(kovra lua luajit)
    for ((k = 0; k < 3; k++)); do
      case ${sides[(r + k) % 3]} in
        kovra) kovra_side "$loop" ;;
        lua) lua_side lua54 "$loop" lua5.4 ;;
        luajit) lua_side luajit "$loop" luajit -joff ;;
      esac
    done
  done >>"$results"
done

awk -v rounds="$rounds" '
  function median(list, count,   i, j, t, a) {
    split(list, a, " ")
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
  }
  { key = $1 " " $2; meds[key] = meds[key] " " $3; count[key]++; at[key, count[key]] = $3
    if (!(key in low) || $4 + 0 < low[key] + 0) low[key] = $4 }
  END {
    printf "processor time per run, ms: median of %d rounds (least sample)\n", rounds
    printf "%-8s %18s %18s %18s %14s %14s %9s\n", "loop", "kovra", "lua5.4", "luajit -joff", "x lua5.4", "x luajit",
      "x rounds"
    split("float field builtin", loops, " ")
    for (i = 1; i <= 3; i++) {
      l = loops[i]
      k = median(meds["kovra " l], count["kovra " l]); a = median(meds["lua54 " l], count["lua54 " l])
      j = median(meds["luajit " l], count["luajit " l])
      paired = ""
      for (r = 1; r <= count["kovra " l]; r++) paired = paired " " at["kovra " l, r] / at["luajit " l, r]
      printf "%-8s %9.3f (%6.3f) %9.3f (%6.3f) %9.3f (%6.3f) %6.2f (%5.2f) %6.2f (%5.2f) %9.2f\n", l,
        k, low["kovra " l], a, low["lua54 " l], j, low["luajit " l],
        k / a, low["kovra " l] / low["lua54 " l], k / j, low["kovra " l] / low["luajit " l],
        median(paired, count["kovra " l])
    }
  }' "$results"
