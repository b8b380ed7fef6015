#!/usr/bin/env bash
# Fails, printing the findings, when clang-tidy (the checks of .clang-tidy at
# the top) finds anything in a C++ source of the programs, zorm, the harness
# or the benchmarks, each compiled as the build folder's
# compile_commands.json says. Tests and fuzzers are left out, and so is the
# Win32 platform layer, which a Linux build does not compile.
# Usage: check_tidy.sh SOURCE_DIR BUILD_DIR CLANG_TIDY
set -euo pipefail
source_dir=$1
build_dir=$2
clang_tidy=$3
cd "$source_dir"
folders=(core timing driver builds platform/linux tools harness bench)
# From git in a checkout, so that no build folder inside the tree (nor what
# it unpacks) is taken for a source; else every folder but build trees.
if [[ -e .git ]]; then
    mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" | grep -vE '(^|/)(tests|fuzz)/' | sort)
else
    mapfile -t files < <(find "${folders[@]}" -type d \( -name tests -o -name fuzz -o -name '.*' \
                                  -o -exec test -e '{}/CMakeCache.txt' ';' \) -prune \
                              -o -name '*.cpp' -print | sort)
fi
if ((${#files[@]} == 0)); then
    echo "no sources found under ${folders[*]}" >&2
    exit 1
fi
database=$build_dir/compile_commands.json
if [[ ! -f $database ]]; then
    echo "no $database: configure the build with CMAKE_EXPORT_COMPILE_COMMANDS ON" >&2
    exit 1
fi
# Every file checked must be one the build compiles: for any other clang-tidy
# would guess its flags.
uncompiled=()
for file in "${files[@]}"; do
    if ! grep -qF "\"file\": \"$source_dir/$file\"" "$database"; then
        uncompiled+=("$file")
    fi
done
if ((${#uncompiled[@]} > 0)); then
    printf 'not in %s (a source the build does not compile?): %s\n' "$database" "${uncompiled[@]}"
    exit 1
fi

findings=$(mktemp -d)
trap 'rm -rf "$findings"' EXIT

# GCC's flags that clang does not know are no finding: its warning options
# are let through (-Wno-unknown-warning-option below), and the other options
# clang refuses, which would stop it before it reads the file, are left out
# of a copy of the database.
: >"$findings/empty.cpp"
refused=()
mapfile -t flags < <(grep -o ' -[fm][^ "\\]*' "$database" | sort -u)
for flag in "${flags[@]}"; do
    flag=${flag# }
    if ! "$clang_tidy" --quiet --config-file="$source_dir/.clang-tidy" "$findings/empty.cpp" -- "$flag" >/dev/null 2>&1; then
        refused+=("$flag")
    fi
done
mkdir "$findings/database"
while IFS= read -r line || [[ -n $line ]]; do
    for flag in "${refused[@]}"; do
        while [[ $line == *" $flag "* ]]; do
            line=${line//" $flag "/ }
        done
    done
    printf '%s\n' "$line"
done <"$database" >"$findings/database/compile_commands.json"
if ((${#refused[@]} > 0)); then
    echo "left out, as clang does not know them: ${refused[*]}"
fi

# One clang-tidy per file, at most 8 at once; each writes to its own file, so
# that the findings print whole and in the order of the files whatever the
# order they finish in.
jobs=$(nproc)
((jobs > 8)) && jobs=8
export clang_tidy source_dir findings
tidy_one() {
    local out
    out=$findings/$(printf '%s' "$1" | tr / _)
    if ! "$clang_tidy" -p "$findings/database" --quiet --config-file="$source_dir/.clang-tidy" --warnings-as-errors='*' \
        --extra-arg=-Wno-unknown-warning-option "$1" >"$out.txt" 2>&1; then
        touch "$out.failed"
    fi
}
export -f tidy_one
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'tidy_one "$1"' tidy_one || true
failed=0
for file in "${files[@]}"; do
    out=$findings/$(printf '%s' "$file" | tr / _)
    if [[ ! -e $out.txt || -e $out.failed ]]; then
        echo "== $file"
        if [[ -e $out.txt ]]; then
            grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' "$out.txt" || true
        else
            echo "clang-tidy did not run"
        fi
        failed=$((failed + 1))
    fi
done
if ((failed > 0)); then
    echo "clang-tidy: findings in $failed of ${#files[@]} files"
    exit 1
fi
echo "${#files[@]} files without findings"
