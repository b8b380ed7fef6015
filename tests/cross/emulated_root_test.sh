#!/usr/bin/env bash
# The check of the emulated root (check_emulated_root.sh) on the build's own
# root and on a mixed one: the same root, but with a C library of another
# build than its loader, as qemu -L /usr/<triplet> gives where the target's
# libc6 is installed beside this machine's. The consistent root must pass;
# the mixed one must fail, at once, naming both builds, and fail too when
# the probe only forks (the child hangs or crashes). Skipped with the reason
# where no C library of another build is at hand.
# Usage: emulated_root_test.sh CHECK QEMU ROOT TRIPLET PROBE OTHER_LIBC...
# OTHER_LIBC: where a C library of another build may lie (the target's
# libc6 installed here, or unpacked by cmake/fetch_target_libraries.sh).
set -euo pipefail
check=$1 qemu=$2 root=$3 triplet=$4 probe=$5
shift 5

glibc_build() {
    grep -a -o -m 1 '([^()]*) [a-z]* release version [0-9.]*' "$1" || true
}

cross_build=$(glibc_build "$root/lib/$triplet/libc.so.6")
other_libc=""
for candidate in "$@"; do
    if [[ -f $candidate && $(glibc_build "$candidate") != "$cross_build" ]]; then
        other_libc=$candidate
        break
    fi
done
if [[ -z $other_libc ]]; then
    echo "skipped: no C library for $triplet of another build than $cross_build here (looked in: $*;" \
         "make target-libraries unpacks Debian's)"
    exit 77
fi
other_build=$(glibc_build "$other_libc")

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mixed=$work/root
mkdir -p "$mixed/lib/$triplet" "$mixed/etc"
: > "$mixed/etc/ld.so.cache"
for file in "$root"/lib/* "$root/lib/$triplet"/*; do
    [[ -f $file ]] || continue
    target=$(realpath "$file")
    [[ $(basename "$file") != libc.so.6 ]] || target=$other_libc
    ln -s "$target" "$mixed/${file#"$root"/}"
done

# case | root | probe's option | exit status | what the output must name
cases=(
    "the build's root|$root||0|consistent root: one build of glibc"
    "a mixed root|$mixed||1|$other_build"
    "a mixed root, the probe only forking|$mixed|--fork-only|1|inconsistent root: "
)
failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r name case_root option expected named <<<"$case"
    status=0
    output=$(bash "$check" "$qemu" "$case_root" "$triplet" "$probe" ${option:+"$option"} 2>&1) || status=$?
    if ((status == 77)); then
        echo "$output"
        exit 77
    fi
    problems=()
    ((status == expected)) || problems+=("exit status $status, not $expected")
    [[ $output == *"$named"* ]] || problems+=("the output does not name \"$named\"")
    [[ $output == *"$cross_build"* ]] || problems+=("the output does not name the loader's build $cross_build")
    [[ $output != *"did not end within"* ]] || problems+=("the check hung")
    if ((${#problems[@]} > 0)); then
        echo "FAILED: $name: ${problems[*]}:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "$name: exit status $status, as expected"
    fi
done
((failures == 0)) || exit 1
echo "the emulated root's check passed: the consistent root passes, a mixed one fails, naming $other_build"
