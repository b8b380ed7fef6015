#!/usr/bin/env bash
# zorm of a Linux cross build under qemu-user, as a user meets it: its
# version, a real run of analyzer-i16 (which ends "too small" after its
# calibration) and `zorm verify` of results recorded on x86-64, whose
# qualities the emulated kernel must give exactly. Times under emulation mean
# nothing; nothing here reads them.
# Usage: emulated_test.sh EMULATOR ZORM LAUNCHER_DIR FIXTURES VERSION
# EMULATOR runs a target program (it exits 77, the skip code, where qemu-user
# or the target's C library is missing); LAUNCHER_DIR holds the programs'
# launchers, which zorm run starts in their place.
set -euo pipefail
emulator=$1 zorm_program=$2 launchers=$3 fixtures=$4 version=$5

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

zorm() { "$emulator" "$zorm_program" "$@"; }

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

status=0
version_line=$(zorm --version) || status=$?
if ((status == 77)); then
    echo "$version_line"
    exit 77
fi
((status == 0)) || fail "zorm --version exited with $status"
[[ $version_line == "zorm $version "* ]] || fail "zorm --version does not say $version: $version_line"

status=0
(cd "$work" && zorm run analyzer-i16 --programs-dir "$launchers" --out "$work/run") > "$work/run.log" 2>&1 ||
    status=$?
((status == 0)) || fail "zorm run analyzer-i16 exited with $status: $(cat "$work/run.log")"
run=$(jq -c '.runs[0] | [.program, .outcome, .exit_status, .too_small]' "$work/run/result.json" 2>&1) || true
[[ $run == '["analyzer-i16","completed",0,true]' ]] ||
    fail "result.json's run is not analyzer-i16 completed (status 0) too small: $run"
last_line=$(tail -n 1 "$work/run/analyzer-i16/1/console.txt" 2>&1) || true
[[ $last_line == "Data type for analyzer-i16 is too small" ]] || fail "the console does not end too small: $last_line"
results=$(cat "$work/run/analyzer-i16/1/RESULTS" 2>&1) || true
[[ $results == "Time               QUIPS        Quality      Integ    Memory" ]] ||
    fail "RESULTS is not the column header alone: $results"

# The run just made, and real x86-64 runs: every Quality recomputed here.
for result in "$work/run/result.json" "$fixtures/analyzer-f64/RESULTS" "$fixtures/analyzer-i64/RESULTS" \
              "$fixtures/analyzer-f64-csv-crlf/RESULTS" "$fixtures/result/result.json"; do
    status=0
    verdict=$(zorm verify "$result" 2>&1) || status=$?
    ((status == 0)) || fail "zorm verify $result exited with $status: $verdict"
    [[ $verdict == *": valid: "* ]] || fail "zorm verify $result does not say valid: $verdict"
done

((failures == 0)) || exit 1
echo "zorm under emulation: version, run analyzer-i16 and verify passed"
