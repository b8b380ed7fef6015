#!/usr/bin/env bash
# Checks a root that qemu-user runs a cross build's programs in (qemu -L
# ROOT): runs the probe there (tests/cross/emulated_root_probe.cpp), which
# names the loader and the C library it was given and forks. Exit status 0
# for a consistent root; 1 for an inconsistent one, with the reason: the
# probe's, or, where the probe could not even start (with a C library of
# another build than its loader, s390x's programs crash before main), the
# builds of glibc that the root's loader and the C libraries it may take
# are of.
# Usage: check_emulated_root.sh QEMU ROOT TRIPLET PROBE [--fork-only]
set -euo pipefail
qemu=$1 root=$2 triplet=$3 probe=$4
shift 4

if ! command -v "$qemu" >/dev/null; then
    echo "skipped: $qemu is not installed (Debian: qemu-user)"
    exit 77
fi

# glibc's build as its banner names it, as the probe reads it.
glibc_build() {
    local banner
    banner=$(grep -a -o -m 1 '([^()]*) [a-z]* release version [0-9.]*' "$1" 2>/dev/null) || true
    echo "${banner:-build unknown}"
}

# The loader, and the C libraries it may take in the order it looks for
# one: under qemu -L each folder is looked up in the root first, then on
# this machine.
explain() {
    local file folder loader_build="" first_build=""
    for file in "$root"/lib/*; do
        [[ -f $file ]] || continue
        loader_build=$(glibc_build "$file")
        echo "  the loader $file: $(realpath "$file"), $loader_build"
    done
    for folder in "/lib/$triplet" "/usr/lib/$triplet" /lib /usr/lib; do
        for file in "$root$folder/libc.so.6" "$folder/libc.so.6"; do
            [[ -f $file ]] || continue
            echo "  a C library for it, $file: $(realpath "$file"), $(glibc_build "$file")"
            first_build=${first_build:-$(glibc_build "$file")}
        done
    done
    if [[ $loader_build != "$first_build" ]]; then
        echo "  the loader and the first C library it finds are of different builds of glibc, and a loader runs only"
        echo "  its own build's C library"
    fi
}

status=0
# The probe ends a child that never writes itself; this only guards against
# a probe that hangs before it gets there.
output=$(timeout 120 "$qemu" -L "$root" "$probe" "$@" 2>&1) || status=$?
echo "$output"
if ((status == 0)); then
    exit 0
fi
if [[ $output != *"inconsistent root: "* ]]; then
    if ((status == 124)); then
        echo "inconsistent root: the probe did not end within 120 s in $root"
    else
        echo "inconsistent root: the probe ended with status $status in $root before it could say why; what the root holds:"
    fi
    explain
fi
exit 1
