# Wraps CMake: `make bench` runs the five programs, `make test` every test,
# `make kernel-bench` the kernel's benchmark (arguments in BENCH_ARGS, e.g.
# BENCH_ARGS="--benchmark_repetitions=5 --benchmark_filter=f64"),
# `make package` builds the Debian package $(BUILD)/release/zorm_<version>_<arch>.deb,
# `make win32` cross-builds the Win32 programs into $(BUILD)/win32, with a zip
# of them for Windows users.
# A program that fails does not keep the others from running; make bench
# still fails at the end.
BUILD    ?= build
PROGRAMS := analyzer-i64 analyzer-f64 analyzer-f32 analyzer-i16 analyzer-i32
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
MINGW_CXX := x86_64-w64-mingw32-g++-posix

.PHONY: all build bench kernel-bench package test test-win32 win32 clean

all: build

build:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)

# Each program runs in its own folder so that the RESULTS files stay apart.
# It also records the machine in results/system.txt and draws results/quips.png
# (analyzer-plot exits 4 when it left out a run that wrote no data line, and
# 3 when gnuplot is missing: neither spoils the runs themselves).
bench: build
	@mkdir -p results && tools/system-info.sh $(BUILD)/release > results/system.txt
	@failed=""; \
	for program in $(PROGRAMS); do \
	  mkdir -p results/$$program && \
	  ( cd results/$$program && $(CURDIR)/$(BUILD)/release/$$program ) || failed="$$failed $$program"; \
	done; \
	$(BUILD)/release/analyzer-plot -o results/quips.png $(PROGRAMS:%=results/%/RESULTS); \
	status=$$?; \
	[ $$status -ne 3 ] || echo "make bench: no picture drawn (see above); the runs are complete"; \
	if [ -n "$$failed" ]; then echo "make bench: failed:$$failed"; exit 1; fi; \
	[ $$status -eq 0 ] || [ $$status -eq 3 ] || [ $$status -eq 4 ]

kernel-bench: build
	cmake --build $(BUILD)/release -j $(JOBS) --target kernel_bench
	$(BUILD)/release/bench/kernel_bench $(BENCH_ARGS)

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
