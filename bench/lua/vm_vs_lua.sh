#!/usr/bin/env bash
# The game-logic machine's three loops beside the same loops in Lua 5.4 and in LuaJIT's
# interpreter (luajit -joff), like with like: processor time on every side (the benchmark's
# CPU column, os.clock in Lua), in samples of one kind: each the time of one run averaged
# over the runs that fill the same span (the benchmark's minimum time; timing.lua does as
# the benchmark library does), five samples a side and loop in a round. The rounds take
# turns, in a rotating order, so that each side meets the same load; each round gives every
# side's median and least sample. Prints, per loop, the median of the rounds' medians and
# the least sample of all, and the machine's time as a multiple of each. With a core given,
# everything runs pinned to it ("-": not pinned).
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
kovra_round() {  # "kovra <loop> <median> <min>" per loop, from the CPU column (ms)
  "${pin[@]}" "$bench" --benchmark_filter='BM_Vm' --benchmark_repetitions=$samples \
    --benchmark_min_time="$span" --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /^"BM_Vm/ { n = $1; gsub(/"/, "", n); sub(/^BM_Vm/, "", n); agg = ""
                    if (n ~ /_median$/) agg = "median"; else if (n ~ /_(mean|stddev|cv)$/) next
                    sub(/_median$/, "", n); sub(/Loop$/, "", n); n = tolower(n)
                    if (agg == "median") med[n] = $4
                    else if (!(n in low) || $4 + 0 < low[n] + 0) low[n] = $4 }
         END { for (n in med) print "kovra", n, med[n], low[n] }'
}
lua_round() {  # tool label: "<label> <loop> <median> <min>" per loop
  local label=$1; shift
  for loop in float field builtin; do
    "${pin[@]}" "$@" "$here/${loop}_loop.lua" "$samples" "$span" | awk -v t="$label" -v l="$loop" '{print t, l, $2, $5}'
  done
}
for ((r = 0; r < rounds; r++)); do
  sides=(kovra lua luajit)
  for ((k = 0; k < 3; k++)); do
    case ${sides[(r + k) % 3]} in
      kovra) kovra_round ;;
      lua) lua_round lua54 lua5.4 ;;
      luajit) lua_round luajit luajit -joff ;;
    esac
  done >>"$results"
done

awk -v rounds="$rounds" '
  function median(list, count,   i, j, t, a) {
    split(list, a, " ")
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
  }
  { key = $1 " " $2; meds[key] = meds[key] " " $3; count[key]++
    if (!(key in low) || $4 + 0 < low[key] + 0) low[key] = $4 }
  END {
    printf "processor time per run, ms: median of %d rounds (least sample)\n", rounds
    printf "%-8s %18s %18s %18s %14s %14s\n", "loop", "kovra", "lua5.4", "luajit -joff", "x lua5.4", "x luajit"
    split("float field builtin", loops, " ")
    for (i = 1; i <= 3; i++) {
      l = loops[i]
      k = median(meds["kovra " l], count["kovra " l]); a = median(meds["lua54 " l], count["lua54 " l])
      j = median(meds["luajit " l], count["luajit " l])
      printf "%-8s %9.3f (%6.3f) %9.3f (%6.3f) %9.3f (%6.3f) %6.2f (%5.2f) %6.2f (%5.2f)\n", l,
        k, low["kovra " l], a, low["lua54 " l], j, low["luajit " l],
        k / a, low["kovra " l] / low["lua54 " l], k / j, low["kovra " l] / low["luajit " l]
    }
  }' "$results"
