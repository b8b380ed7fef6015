#!/bin/sh
# Builds the fuzzers with the fuzz preset (clang++, libFuzzer) in BUILD_DIR and
# runs each on a corpus seeded with the test fixtures, a small archive
# (seeds/) and the inputs that once failed (regressions/). LIBFUZZER_LIMIT is the libFuzzer option that
# bounds a run: "-max_total_time=10" (make test) or "-max_total_time=60" (make fuzz).
# A crash, a hang (no input may take 10 s) or a sanitizer report fails.
# Usage: run.sh SOURCE_DIR BUILD_DIR LIBFUZZER_LIMIT
set -eu
source_dir=$1
build_dir=$2
limit=$3
fuzz_dir="$source_dir/tools/zorm/fuzz"
cmake -S "$source_dir" --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target fuzzers -j "$(nproc)" >/dev/null
for fuzzer_path in "$build_dir"/fuzzers/*; do
  fuzzer=$(basename "$fuzzer_path")
  corpus="$build_dir/corpus/$fuzzer"
  mkdir -p "$corpus"
  echo "$fuzzer: $limit"
  "$fuzzer_path" "$limit" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build_dir/$fuzzer-" "$corpus" "$source_dir/tools/zorm/tests/fixtures" "$fuzz_dir/seeds" "$fuzz_dir/regressions" 2>"$build_dir/$fuzzer.log" || {
    tail -n 60 "$build_dir/$fuzzer.log"
    echo "$fuzzer failed: see $build_dir/$fuzzer.log"
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done' "$build_dir/$fuzzer.log" || true
done
