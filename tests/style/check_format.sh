#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the tree is not as
# clang-format would leave it (.clang-format at the top). Fixtures are data.
# Usage: check_format.sh SOURCE_DIR CLANG_FORMAT
set -euo pipefail
source_dir=$1
clang_format=$2
cd "$source_dir"
if [[ -e .git ]]; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.h.in' | grep -v '/fixtures/')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) \
                              -not -path '*/fixtures/*' -print | sort)
fi
unformatted=()
for file in "${files[@]}"; do
    if ! "$clang_format" --dry-run -Werror -- "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if ((${#unformatted[@]} > 0)); then
    printf 'not formatted (run: clang-format -i FILE): %s\n' "${unformatted[@]}"
    exit 1
fi
echo "${#files[@]} files formatted"
