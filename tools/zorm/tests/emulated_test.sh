#!/usr/bin/env bash
# zorm of a Linux cross build under qemu-user, as a user meets it, with the
# real programs. Times under emulation mean nothing; nothing here reads them.
# Usage: emulated_test.sh programs|capped-run EMULATOR ZORM LAUNCHER_DIR FIXTURES VERSION
#   programs    zorm's version, a run of analyzer-i16 (which ends "too small"
#               after its calibration), and `zorm verify` of that run and of
#               results recorded on x86-64, whose qualities the emulated
#               kernel must give exactly;
#   capped-run  a run of analyzer-f64 that memory ends after a few dozen
#               sizes, then verify, compare, report and archive of it. The
#               cap is a memory cgroup's: qemu-user ignores the address-space
#               limit of zorm run --memory, and the programs follow a cgroup's
#               limit as they do on a real machine. Skipped where no memory
#               cgroup can be made (it needs root).
# EMULATOR runs a target program (it exits 77, the skip code, where qemu-user
# or the target's C library is missing); LAUNCHER_DIR holds the programs'
# launchers, which zorm run starts in their place.
set -euo pipefail
mode=$1 emulator=$2 zorm_program=$3 launchers=$4 fixtures=$5 version=$6

work=$(mktemp -d)
cgroup=""
clean_up() {
    [[ -z $cgroup ]] || rmdir "$cgroup" 2>/dev/null || true
    rm -rf -- "$work"
}
trap clean_up EXIT

zorm() { "$emulator" "$zorm_program" "$@"; }

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Every Quality recomputed here with the emulated kernel.
expect_valid() {
    local result status=0 verdict
    for result in "$@"; do
        status=0
        verdict=$(zorm verify "$result" 2>&1) || status=$?
        ((status == 0)) || fail "zorm verify $result exited with $status: $verdict"
        [[ $verdict == *": valid: "* ]] || fail "zorm verify $result does not say valid: $verdict"
    done
}

# Makes $cgroup a new memory cgroup limited to $1 bytes, under the innermost
# memory cgroup of this shell (cgroup v1's memory controller, or v2) that
# lets one be made; leaves it empty where none can be.
make_limited_cgroup() {
    local limit=$1 controllers path version mount_root mount_point folder limit_file
    local -a fields
    while IFS=: read -r _ controllers path; do
        if [[ -z $controllers ]]; then
            version=2
        elif [[ ,$controllers, == *,memory,* ]]; then
            version=1
        else
            continue
        fi
        mount_root="" mount_point=""
        while read -r -a fields; do
            local dash=0 i
            for ((i = 0; i < ${#fields[@]}; i++)); do
                [[ ${fields[i]} != - ]] || { dash=$i; break; }
            done
            ((dash > 0)) || continue
            if [[ $version == 2 && ${fields[dash + 1]} == cgroup2 ]] ||
                [[ $version == 1 && ${fields[dash + 1]} == cgroup && ,${fields[dash + 3]}, == *,memory,* ]]; then
                mount_root=${fields[3]} mount_point=${fields[4]}
                break
            fi
        done < /proc/self/mountinfo
        [[ -n $mount_point ]] || continue
        [[ $mount_root == / ]] || path=${path#"$mount_root"}
        limit_file=memory.max
        [[ $version == 2 ]] || limit_file=memory.limit_in_bytes
        folder=$mount_point${path%/}
        while true; do
            if mkdir "$folder/zorm_emulated_$$" 2>/dev/null; then
                if echo "$limit" > "$folder/zorm_emulated_$$/$limit_file" 2>/dev/null; then
                    cgroup=$folder/zorm_emulated_$$
                    return
                fi
                rmdir "$folder/zorm_emulated_$$"
            fi
            [[ $folder != "$mount_point" ]] || break
            folder=${folder%/*}
        done
    done < /proc/self/cgroup
}

status=0
version_line=$(zorm --version) || status=$?
if ((status == 77)); then
    echo "$version_line"
    exit 77
fi
((status == 0)) || fail "zorm --version exited with $status"
[[ $version_line == "zorm $version "* ]] || fail "zorm --version does not say $version: $version_line"

case $mode in
programs)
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
    # The run just made, and real x86-64 runs.
    expect_valid "$work/run/result.json" "$fixtures/analyzer-f64/RESULTS" "$fixtures/analyzer-i64/RESULTS" \
        "$fixtures/analyzer-f64-csv-crlf/RESULTS" "$fixtures/result/result.json"
    ;;
capped-run)
    # Room for zorm and the program under qemu (some 30 MiB each) and a few
    # MiB of work arrays.
    make_limited_cgroup $((128 << 20))
    if [[ -z $cgroup ]]; then
        echo "skipped: no memory cgroup could be made here (needs a writable cgroup v1 memory or v2 hierarchy)"
        exit 77
    fi
    out=$work/capped
    status=0
    (cd "$work" && echo "$BASHPID" > "$cgroup/cgroup.procs" &&
        exec "$emulator" "$zorm_program" run analyzer-f64 --programs-dir "$launchers" --out "$out") \
        > "$work/run.log" 2>&1 || status=$?
    ((status == 0)) || fail "zorm run analyzer-f64 exited with $status: $(cat "$work/run.log")"
    run=$(jq -c '.runs[0] | [.program, .outcome, .exit_status, .memory_limited]' "$out/result.json" 2>&1) || true
    [[ $run == '["analyzer-f64","completed",0,true]' ]] ||
        fail "result.json's run is not analyzer-f64 completed (status 0) memory limited: $run"
    stored=$(jq '.runs[0].lines | length' "$out/result.json" 2>&1) || true
    written=$(($(wc -l < "$out/analyzer-f64/1/RESULTS") - 1)) || true
    [[ $stored == "$written" && $written -ge 2 ]] ||
        fail "result.json holds $stored data lines, RESULTS $written"
    last_line=$(tail -n 1 "$out/analyzer-f64/1/console.txt" 2>&1) || true
    [[ $last_line == "Finished with "*" net QUIPs" ]] || fail "the console does not end with net QUIPs: $last_line"

    expect_valid "$out/result.json"
    status=0
    compared=$(zorm compare "$fixtures/result" "$out" 2>&1) || status=$?
    ((status == 0)) || fail "zorm compare exited with $status: $compared"
    [[ $compared == *"analyzer-f64"* ]] || fail "zorm compare names no analyzer-f64: $compared"
    # Without gnuplot the page is written without pictures (status 3).
    status=0
    reported=$(zorm report "$out" -o "$work/report.html" 2>&1) || status=$?
    ((status == 0 || status == 3)) || fail "zorm report exited with $status: $reported"
    grep -q 'analyzer-f64' "$work/report.html" 2>/dev/null || fail "the report names no analyzer-f64"
    status=0
    added=$(zorm archive --archive "$work/archive.sqlite" add "$out/result.json" "$fixtures/result/result.json" 2>&1) || status=$?
    ((status == 0)) || fail "zorm archive add exited with $status: $added"
    status=0
    exported=$(zorm archive --archive "$work/archive.sqlite" export 1 2>&1) || status=$?
    [[ $status == 0 && $exported == "$(cat "$out/result.json")" ]] ||
        fail "zorm archive export 1 does not give the run's result.json back ($status)"
    ;;
*)
    echo "usage: $0 programs|capped-run EMULATOR ZORM LAUNCHER_DIR FIXTURES VERSION"
    exit 2
    ;;
esac

((failures == 0)) || exit 1
echo "zorm under emulation ($mode) passed"
