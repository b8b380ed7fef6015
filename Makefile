# Wraps CMake: `make bench` runs the five programs, `make test` every test,
# `make kernel-bench` the kernel's benchmark (arguments in BENCH_ARGS, e.g.
# BENCH_ARGS="--benchmark_repetitions=5 --benchmark_filter=f64").
BUILD    ?= build
PROGRAMS := analyzer-i64 analyzer-f64 analyzer-f32 analyzer-i16 analyzer-i32
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build bench kernel-bench test clean

all: build

build:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)

# Each program runs in its own folder so that the RESULTS files stay apart.
bench: build
	@for program in $(PROGRAMS); do \
	  mkdir -p results/$$program && \
	  ( cd results/$$program && $(CURDIR)/$(BUILD)/release/$$program ) || exit 1; \
	done

kernel-bench: build
	cmake --build $(BUILD)/release -j $(JOBS) --target kernel_bench
	$(BUILD)/release/bench/kernel_bench $(BENCH_ARGS)

# The release build runs every test; a second build runs the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	ctest --test-dir $(BUILD)/release --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD)
