#!/bin/bash
# Prints the context a benchmark result needs: processor, memory, operating
# system, compiler and the flags of the build that made the programs.
# Usage: tools/system-info.sh [BUILD_DIR]   (default build/release)
set -u
build_dir=${1:-build/release}
cache="$build_dir/CMakeCache.txt"

# The value of one "Key: value" line of lscpu, if lscpu is there.
lscpu_field() {
  command -v lscpu >/dev/null 2>&1 || return 0
  LC_ALL=C lscpu | sed -n "s/^$1:[[:space:]]*//p" | head -n 1
}

cpuinfo_field() {
  sed -n "s/^$1[[:space:]]*:[[:space:]]*//p" /proc/cpuinfo 2>/dev/null | head -n 1
}

cache_value() {
  [ -r "$cache" ] && sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1
}

# The caches as the kernel lists them for the first processor, when lscpu
# does not name them.
sysfs_caches() {
  local index
  for index in /sys/devices/system/cpu/cpu0/cache/index*; do
    [ -r "$index/size" ] || continue
    printf '  L%s %s: %s\n' "$(cat "$index/level")" "$(cat "$index/type")" "$(cat "$index/size")"
  done
}

echo "Date:        $(date '+%Y-%m-%d %H:%M:%S %z')"
echo
model=$(lscpu_field 'Model name')
[ -n "$model" ] || model=$(cpuinfo_field 'model name')
echo "Processor:   ${model:-unknown}"
clock="now $(cpuinfo_field 'cpu MHz') MHz"
max_clock=$(lscpu_field 'CPU max MHz')
[ -n "$max_clock" ] && clock="$clock, at most $max_clock MHz"
echo "Clock:       $clock"
echo "Processors:  $(nproc 2>/dev/null) online; sockets $(lscpu_field 'Socket(s)'), cores per socket $(lscpu_field 'Core(s) per socket'), threads per core $(lscpu_field 'Thread(s) per core')"
echo "Caches:"
if [ -n "$(lscpu_field 'L1d cache')" ]; then
  for level in L1d L1i L2 L3; do
    size=$(lscpu_field "$level cache")
    [ -n "$size" ] && echo "  $level: $size"
  done
else
  sysfs_caches
fi
echo "Memory:      $(sed -n 's/^MemTotal:[[:space:]]*//p' /proc/meminfo 2>/dev/null)"
echo
os=unknown
[ -r /etc/os-release ] && os=$(. /etc/os-release && echo "${PRETTY_NAME:-$NAME}")
echo "System:      $os"
echo "Kernel:      $(uname -srm)"
echo
compiler=$(cache_value CMAKE_CXX_COMPILER)
compiler=${compiler:-g++}
echo "Compiler:    $compiler: $("$compiler" --version 2>/dev/null | head -n 1)"
echo "Build type:  $(cache_value CMAKE_BUILD_TYPE)"
echo "CXX flags:   $(cache_value CMAKE_CXX_FLAGS)"
echo "Release:     $(cache_value CMAKE_CXX_FLAGS_RELEASE)"
# The flags one program was really compiled with, options of the project included.
flags_file="$build_dir/CMakeFiles/analyzer-f64.dir/flags.make"
if [ -r "$flags_file" ]; then
  echo "Compiled as: $(sed -n 's/^CXX_FLAGS = //p' "$flags_file")"
fi
source_dir=$(cache_value CMAKE_HOME_DIRECTORY)
if [ -n "$source_dir" ] && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "Source:      $(git -C "$source_dir" describe --always --dirty 2>/dev/null)"
fi
