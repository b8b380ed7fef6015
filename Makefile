# Wraps CMake: `make bench` runs the five programs, `make test` every test.
# A program that fails does not keep the others from running; make bench
# still fails at the end.
BUILD    ?= build
PROGRAMS := analyzer-i64 analyzer-f64 analyzer-f32 analyzer-i16 analyzer-i32
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build bench test clean

all: build

build:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)

# Each program runs in its own folder so that the RESULTS files stay apart.
# It also records the machine in results/system.txt and draws results/quips.png
# (analyzer-plot exits 4 when it left out a run that wrote no data line).
bench: build
	@mkdir -p results && tools/system-info.sh $(BUILD)/release > results/system.txt
	@failed=""; \
	for program in $(PROGRAMS); do \
	  mkdir -p results/$$program && \
	  ( cd results/$$program && $(CURDIR)/$(BUILD)/release/$$program ) || failed="$$failed $$program"; \
	done; \
	$(BUILD)/release/analyzer-plot -o results/quips.png $(PROGRAMS:%=results/%/RESULTS); \
	status=$$?; \
	if [ -n "$$failed" ]; then echo "make bench: failed:$$failed"; exit 1; fi; \
	[ $$status -eq 0 ] || [ $$status -eq 4 ]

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
