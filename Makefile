# Wraps CMake: `make bench` runs the five programs through zorm, `make test` every test,
# `make kernel-bench` the kernel's benchmark (arguments in BENCH_ARGS, e.g.
# BENCH_ARGS="--benchmark_repetitions=5 --benchmark_filter=f64"),
# `make archive-bench` the archive's, a store of 100,000 runs in $(BUILD)/archive-bench,
# `make fuzz` runs each fuzzer of zorm's readers for a minute (needs clang++),
# `make package` builds the Debian package $(BUILD)/release/zorm_<version>_<arch>.deb,
# `make win32` cross-builds the Win32 programs into $(BUILD)/win32, with a zip
# of them for Windows users.
# A program that fails does not keep the others from running; make bench
# still fails at the end.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
MINGW_CXX := x86_64-w64-mingw32-g++-posix

.PHONY: all build bench kernel-bench archive-bench package test test-win32 win32 fuzz clean

all: build

build:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)

# zorm runs each program in results/<program>/1/ and writes results/result.json,
# results/system.txt and results/quips.png (README: zorm run).
bench: build
	$(BUILD)/release/zorm run --out results

kernel-bench: build
	cmake --build $(BUILD)/release -j $(JOBS) --target kernel_bench
	$(BUILD)/release/bench/kernel_bench $(BENCH_ARGS)

archive-bench: build
	cmake --build $(BUILD)/release -j $(JOBS) --target archive_bench
	$(BUILD)/release/tools/zorm/archive/archive_bench $(BUILD)/release/zorm $(BUILD)/archive-bench

# CPack's DEB generator; it computes the library dependencies with
# dpkg-shlibdeps (Debian: dpkg-dev).
package: build
	cmake --build $(BUILD)/release --target package

# The release build runs every test; a second build runs the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	ctest --test-dir $(BUILD)/release --output-on-failure --no-tests=error -j $(JOBS)
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)/sanitize --output-on-failure --no-tests=error -j $(JOBS) -L unit
	@$(MAKE) --no-print-directory test-win32

fuzz:
	tools/zorm/fuzz/run.sh $(CURDIR) $(BUILD)/fuzz -max_total_time=60

# The Win32 programs and unit tests, cross-built and run under Wine, their
# output compared with the Linux programs'. Skipped where the cross compiler
# or Wine is not installed (.ci/run installs both).
win32:
	cmake -S . -B $(BUILD)/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DANALYZER_LINUX_PROGRAM_DIR=$(CURDIR)/$(BUILD)/release
	cmake --build $(BUILD)/win32 -j $(JOBS)

test-win32:
	@if command -v $(MINGW_CXX) >/dev/null && { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null; }; then \
	  $(MAKE) --no-print-directory win32 && \
	  ctest --test-dir $(BUILD)/win32 --output-on-failure -j $(JOBS); \
	else \
	  echo "Win32 tests skipped: they need $(MINGW_CXX) and wine64 (Debian: g++-mingw-w64-x86-64 wine64)"; \
	fi

clean:
	rm -rf $(BUILD)
