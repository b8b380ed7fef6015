#!/bin/bash
# Interleaved runs on this machine (docs/performance.md, "Interleaved runs"):
# three A/A results of analyzer-f64 (the build against itself) and three A/B
# results (the build against OTHER, the programs of another build), each of
# 6 blocks under a 128 MiB cap, made one at a time; then, for each, the
# paired verdict and what the same runs would give as two separate results.
#
#   bench/interleaved_bench.sh ZORM OTHER OUT     # measure, then tabulate
#   bench/interleaved_bench.sh --table OUT        # tabulate what OUT holds
#
# ZORM is a zorm with its programs beside it (build/release/zorm); OTHER a
# folder of the five programs of another build, say one configured with
# -DCMAKE_CXX_FLAGS_RELEASE=-O1 and built with `cmake --build DIR --target
# programs`. Needs jq.
set -euo pipefail

table() {
    local out=$1 zorm=$2
    printf '%-5s %-44s %-44s\n' result "paired by block: verdict, ratio (interval), p" \
        "as two separate results: verdict, ratio (interval), p"
    for result in "$out"/aa* "$out"/ab*; do
        [ -f "$result/result.json" ] || continue
        "$zorm" compare "$result" --json | jq -r --arg name "$(basename "$result")" '
            .programs[0].results[1] as $b | $b.statistics as $s | $s.as_separate_results as $t |
            def shown($x): "\($x.ratio * 10000 | round / 10000) (\(if $x.ratio_interval then
                "\($x.ratio_interval.low * 10000 | round / 10000)-\($x.ratio_interval.high * 10000 | round / 10000)"
                else "none" end)), p \($x.p * 10000 | round / 10000)";
            "\($name)\t\($b.verdict), \(shown($s))\t\($t.verdict), \(shown($t))"' |
            awk -F'\t' '{ printf "%-5s %-44s %-44s\n", $1, $2, $3 }'
    done
}

if [ "${1:-}" = --table ]; then
    table "$2" "$(command -v zorm || echo build/release/zorm)"
    exit 0
fi
zorm=$1 other=$2 out=$3
mkdir -p "$out"
own=$(dirname "$(readlink -f "$zorm")")
for i in 1 2 3; do
    "$zorm" run analyzer-f64 --memory 128MiB --repeat 6 --against "$own" --out "$out/aa$i" --quiet > "$out/aa$i.txt"
done
for i in 1 2 3; do
    "$zorm" run analyzer-f64 --memory 128MiB --repeat 6 --against "$other" --out "$out/ab$i" --quiet > "$out/ab$i.txt"
done
table "$out" "$zorm"
