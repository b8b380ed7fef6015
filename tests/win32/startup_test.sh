#!/usr/bin/env bash
# Starts one Win32 program under Wine in a fresh folder and checks how it
# starts: what it prints up to the probe's grid line, and how it ends when it
# ends by itself. A program that goes on to measure would run for minutes, so
# it is ended once the grid line is there.
#
#   startup_test.sh CHECK WINE_LOADER PROGRAM.exe [LINUX_PROGRAM]
#
# PROGRAM is one of the five programs or its fine-clock build, which starts
# the same. CHECK is one of
#   probe       no argument: banner, column mode, the probe's seven lines
#   too-small   (analyzer-i16) runs to its end after the calibration: status 0,
#               RESULTS holds the column header alone; with "-csv" as well
#   no-results  RESULTS is a folder, so the data file cannot be created:
#               the message and status 1, nothing measured
#   like-linux  prints what LINUX_PROGRAM prints, with and without "-csv",
#               but for the banner's last line
# $WINEPREFIX must name a prefix made beforehand (wine_prefix.sh create).
set -euo pipefail
check=$1 wine_loader=$2 program=$3 linux_program=${4:-}
name=$(basename "$program" .exe)
: "${WINEPREFIX:?WINEPREFIX must name a prefix made by wine_prefix.sh}"
export WINEDEBUG=-all

# Guards against a hang only; a line normally follows within a second.
line_timeout=120

work_dir=$(mktemp -d)
trap 'rm -rf "$work_dir"' EXIT

case $name in
analyzer-i64 | analyzer-f64 | analyzer-f32 | analyzer-i16 | analyzer-i32 | \
    analyzer-i64-fine | analyzer-f64-fine | analyzer-f32-fine | analyzer-i16-fine | analyzer-i32-fine) ;;
*) echo "not one of the programs: $program"; exit 2 ;;
esac

failures=0
fail() {
    echo "FAILED: $name $check: $*"
    failures=$((failures + 1))
}

# Runs a command in $work_dir and collects its standard output in $output,
# with Unix line ends. When stop_at is set, ends the program after the first
# line starting with it; otherwise waits for its exit, whose status goes into
# $status. A program silent for line_timeout seconds is ended and fails.
stop_at=""
run() {
    output="" status=""
    local from_program pid line read_status reached_stop=0
    exec {from_program}< <(cd "$work_dir" && exec "$@")
    pid=$!
    while true; do
        read_status=0
        IFS= read -r -t "$line_timeout" line <&"$from_program" || read_status=$?
        ((read_status > 128)) && break # timed out
        [[ $read_status == 0 || -n $line ]] && output+="${line%$'\r'}"$'\n'
        ((read_status == 0)) || break # end of output
        if [[ -n $stop_at && $line == "$stop_at"* ]]; then
            reached_stop=1
            break
        fi
    done
    if [[ -n $stop_at || $read_status -gt 128 ]]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    else
        wait "$pid" && status=0 || status=$?
    fi
    exec {from_program}<&-
    ((read_status <= 128)) || fail "printed nothing for $line_timeout s"
    [[ -z $stop_at || $reached_stop == 1 ]] || fail "ended before a line starting with \"$stop_at\""
}

run_win32() { run "$wine_loader" "$program" "$@"; }

expect_equal() { # what, expected, actual
    [[ $2 == "$3" ]] || fail "$1 differs:"$'\n'"$(diff <(printf '%s' "$2") <(printf '%s' "$3") || true)"
}

# The banner up to its last line: a six-line logo, an empty line, the title.
banner_lines() {
    printf '%s\n' "" \
        "*** The  ZORM  PERFORMANCE ANALYZER ***" \
        "        Version 1.0  June 1994" \
        "When sending results please follow the form in README" \
        "________________________________________________________" \
        "Win32 build"
}

# What the probe finds for each element type, with either clock.
probe_lines() {
    local bits whole usable_bits usable grid_width grid_height
    case $name in
    analyzer-i64 | analyzer-i64-fine) read -r bits whole usable_bits usable grid_width grid_height <<<"63 9223372036854775808 60 1152921504606846976 1073741824 1073741824" ;;
    analyzer-f64 | analyzer-f64-fine) read -r bits whole usable_bits usable grid_width grid_height <<<"53 9007199254740991 53 9007199254740991 67108864 134217728" ;;
    analyzer-f32 | analyzer-f32-fine) read -r bits whole usable_bits usable grid_width grid_height <<<"24 16777215 24 16777215 4096 4096" ;;
    analyzer-i16 | analyzer-i16-fine) read -r bits whole usable_bits usable grid_width grid_height <<<"15 32767 15 32767 128 256" ;;
    analyzer-i32 | analyzer-i32-fine) read -r bits whole usable_bits usable grid_width grid_height <<<"31 2147483647 31 2147483647 32768 65536" ;;
    esac
    printf '%s\n' \
        "Apparent number of bits of accuracy: $bits" \
        "Maximum associative whole number:    $whole" \
        "Maximum number of bits of index:     30" \
        "Maximum representable index:         1073741824" \
        "" \
        "Index-limited data accuracy:         $usable_bits bits" \
        "Maximum usable whole number:         $usable" \
        "Grid: $grid_width wide by $grid_height high."
}

# $output without the logo, its first six lines, which must each print something.
after_logo() { tail -n +7 <<<"$output"; }
check_logo() {
    local logo
    logo=$(head -n 6 <<<"$output")
    [[ $(grep -c '[^[:space:]]' <<<"$logo") == 6 ]] || fail "the logo is not six printed lines:"$'\n'"$logo"
}

# RESULTS as the program left it, line ends as written (text mode: CR LF).
results_file() { tr -d '\r' <"$work_dir/RESULTS"; }

column_header="Time               QUIPS        Quality      Integ    Memory"
csv_header="Time,QUIPS,Quality,Integ,Memory"

case $check in
probe)
    stop_at="Grid:"
    run_win32
    check_logo
    expect_equal "console output" "$(banner_lines; echo "Using original output mode"; probe_lines)" "$(after_logo)"
    ;;
too-small)
    # argv[0] as the program sees it under Wine: its path on drive Z:.
    program_name="Z:${program//\//\\}"
    for mode in column csv; do
        if [[ $mode == csv ]]; then
            run_win32 -csv
            mode_line="Using CSV output mode" header=$csv_header
        else
            run_win32
            mode_line="Using original output mode" header=$column_header
        fi
        check_logo
        expect_equal "$mode mode output" \
            "$(banner_lines; echo "$mode_line"; probe_lines; echo "Data type for $program_name is too small")" \
            "$(after_logo)"
        expect_equal "$mode mode exit status" 0 "$status"
        expect_equal "$mode mode RESULTS" "$header" "$(results_file)"
        rm -f "$work_dir/RESULTS"
    done
    ;;
no-results)
    mkdir "$work_dir/RESULTS"
    run_win32
    check_logo
    expect_equal "console output" \
        "$(banner_lines; echo "Using original output mode"; echo "Could not open data file RESULTS")" "$(after_logo)"
    expect_equal "exit status" 1 "$status"
    ;;
like-linux)
    [[ -x $linux_program ]] || { echo "no Linux program at \"$linux_program\""; exit 2; }
    stop_at="Grid:"
    for arguments in "" "-csv"; do
        run "$linux_program" ${arguments:+"$arguments"}
        linux_output=${output/$'\n'Linux build$'\n'/$'\n'Win32 build$'\n'}
        run_win32 ${arguments:+"$arguments"}
        expect_equal "output with arguments \"$arguments\"" "$linux_output" "$output"
    done
    ;;
*)
    echo "unknown check: $check"
    exit 2
    ;;
esac

((failures == 0)) && echo "passed: $name $check"
exit $((failures == 0 ? 0 : 1))
