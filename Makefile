# Wraps CMake: `make bench` runs the five programs through zorm, `make test` every test,
# `make kernel-bench` the kernel's benchmark (arguments in BENCH_ARGS, e.g.
# BENCH_ARGS="--benchmark_repetitions=5 --benchmark_filter=f64"),
# `make archive-bench` the archive's, on stores of 1,000 to 100,000 runs in $(BUILD)/archive-bench
# (OTHER_ZORM=path/to/zorm times another zorm, an older build say, beside it),
# `make verify-bench` zorm verify's, on three results in $(BUILD)/verify-bench (made
# by zorm run when missing, which takes many minutes and much memory),
# `make fuzz` runs each fuzzer of zorm's readers for a minute (needs clang++),
# `make package` builds the Debian package $(BUILD)/release/zorm_<version>_<arch>.deb,
# `make win32` cross-builds the Win32 programs into $(BUILD)/win32, with a zip
# of them for Windows users, `make cross-arm64`, `make cross-riscv64` and
# `make cross-s390x` (or `make cross ARCH=arm64`) the programs and zorm for
# Linux on those processors into $(BUILD)/<arch>, `make package ARCH=<arch>`
# their Debian package $(BUILD)/<arch>/zorm_<version>_<arch>.deb, and `make
# target-libraries` the target's libcrypto and SQLite that zorm links there.
# A program that fails does not keep the others from running; make bench
# still fails at the end.
#
# Every configuration (release, sanitize, odr, fuzz, win32, arm64, riscv64, s390x) is a preset of
# CMakePresets.json, built in $(BUILD)/<preset>. The folders are named here
# too, so that BUILD can move them all: the presets' own build presets know
# only build/<preset>.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
MINGW_CXX := x86_64-w64-mingw32-g++-posix
# Linux on other processors: Debian's name of each architecture (its preset
# and folder) and the GNU triplet of its cross compiler.
CROSS_ARCHITECTURES   := arm64 riscv64 s390x
CROSS_TRIPLET_arm64   := aarch64-linux-gnu
CROSS_TRIPLET_riscv64 := riscv64-linux-gnu
CROSS_TRIPLET_s390x   := s390x-linux-gnu
CROSS_TARGETS         := $(addprefix cross-,$(CROSS_ARCHITECTURES))
cross_compiler = $(CROSS_TRIPLET_$(1))-g++
# zorm's libcrypto and SQLite for the cross builds, made in
# $(TARGET_LIBRARIES)/<arch> by `make target-libraries`: unpacked from
# Debian's packages for the target (.ci/run reads the first list from this
# file), or built from Debian's sources where Debian 12 has no packages for it.
LIBRARIES_FROM_PACKAGES := arm64 s390x
LIBRARIES_FROM_SOURCES  := riscv64
TARGET_LIBRARIES        := $(BUILD)/target-libraries
target_libraries = $(if $(wildcard $(TARGET_LIBRARIES)/$(1)/usr),'-DZORM_TARGET_LIBRARIES=$(abspath $(TARGET_LIBRARIES)/$(1))')
libraries_from   = $(if $(filter $(1),$(LIBRARIES_FROM_PACKAGES)),packages,sources)

configure = cmake --preset $(1) -B '$(BUILD)/$(1)' $(2)
compile   = cmake --build '$(BUILD)/$(1)' -j $(JOBS) $(2)
# The test presets' options, given here: with --preset, ctest would test
# build/<preset> whatever BUILD says.
run_tests = ctest --test-dir '$(BUILD)/$(1)' --output-on-failure --no-tests=error -j $(JOBS) $(2)

.PHONY: all build bench kernel-bench archive-bench verify-bench package test odr test-win32 win32 cross $(CROSS_TARGETS) \
        test-cross target-libraries fuzz clean

all: build

build:
	$(call configure,release)
	$(call compile,release)

# zorm runs each program in results/<program>/1/ and writes results/result.json,
# results/system.txt and results/quips.png (docs/zorm.md: zorm run). One run per
# program keeps this quick; a result that can be compared needs at least four
# (zorm run --repeat 4), which the summary at the end says too. Only what runs
# is built first (the benchmark target: the programs and zorm), not the tests.
# The standard programs are the benchmark; the last line names the fine-clock
# builds for those whose element type was too small, keeping zorm's exit
# status.
bench:
	$(call configure,release)
	$(call compile,release,--target benchmark)
	'$(BUILD)/release/zorm' run --out results; status=$$?; \
	echo 'A program that ended "too small" can be measured with the fine clock, apart from these figures: zorm run --clock fine'; \
	exit $$status

kernel-bench: build
	$(call compile,release,--target kernel_bench)
	'$(BUILD)/release/bench/kernel_bench' $(BENCH_ARGS)

archive-bench: build
	$(call compile,release,--target archive_bench)
	'$(BUILD)/release/bench/archive_bench' '$(BUILD)/release/zorm' '$(BUILD)/archive-bench' $(if $(OTHER_ZORM),'$(OTHER_ZORM)')

verify-bench: build
	$(call compile,release,--target verify_bench)
	'$(BUILD)/release/bench/verify_bench' '$(BUILD)/release/zorm' '$(BUILD)/verify-bench'

# CPack's DEB generator; it computes the library dependencies with
# dpkg-shlibdeps (Debian: dpkg-dev). With ARCH, the package of that cross build.
ifeq ($(ARCH),)
package: build
	$(call compile,release,--target package)
else
package: cross
	$(call compile,$(ARCH),--target package)
endif

# The release build runs every test; a second build runs the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer; a third links zorm and the
# programs with link-time optimisation, which fails on a name defined twice.
test: build
	$(call run_tests,release)
	$(call configure,sanitize)
	$(call compile,sanitize)
	$(call run_tests,sanitize,-L unit)
	@$(MAKE) --no-print-directory odr
	@$(MAKE) --no-print-directory test-win32
	@$(MAKE) --no-print-directory test-cross

# zorm and the five programs linked by GCC with link-time optimisation and
# -Werror=odr: two different definitions of one name (a type, a function) in
# the same program fail the link, naming both.
odr:
	$(call configure,odr)
	$(call compile,odr,--target zorm programs)

fuzz:
	tools/zorm/fuzz/run.sh '$(CURDIR)' '$(BUILD)/fuzz' -max_total_time=60

# The Win32 programs and unit tests, cross-built and run under Wine, their
# output compared with the Linux programs'. Skipped where the cross compiler
# or Wine is not installed (.ci/run installs both).
win32:
	$(call configure,win32,'-DANALYZER_LINUX_PROGRAM_DIR=$(abspath $(BUILD)/release)')
	$(call compile,win32)

test-win32:
	@if command -v $(MINGW_CXX) >/dev/null && { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null; }; then \
	  $(MAKE) --no-print-directory win32 && \
	  $(call run_tests,win32); \
	else \
	  echo "Win32 tests skipped: they need $(MINGW_CXX) and wine64 (Debian: g++-mingw-w64-x86-64 wine64)"; \
	fi

# Linux on ARCH, cross-built. Without its cross compiler this says, in one
# line, which Debian package to install, and stops before anything is
# configured.
cross:
	$(if $(CROSS_TRIPLET_$(ARCH)),,$(error ARCH must be one of $(CROSS_ARCHITECTURES)))
	$(if $(shell command -v $(call cross_compiler,$(ARCH))),,$(error $(call cross_compiler,$(ARCH)) not found: \
	  install Debian's g++-$(CROSS_TRIPLET_$(ARCH))))
	$(call configure,$(ARCH),$(call target_libraries,$(ARCH)))
	$(call compile,$(ARCH))

# Not installed: cmake/fetch_target_libraries.sh says why. apt must know the
# packages of each architecture they are unpacked for (as root: dpkg
# --add-architecture <arch>, then apt-get update; .ci/run does both).
target-libraries:
	$(foreach arch,$(or $(ARCH),$(LIBRARIES_FROM_PACKAGES) $(LIBRARIES_FROM_SOURCES)),\
	  JOBS=$(JOBS) cmake/fetch_target_libraries.sh $(call libraries_from,$(arch)) $(arch) '$(TARGET_LIBRARIES)' &&) true

$(foreach arch,$(CROSS_ARCHITECTURES),$(eval cross-$(arch): ARCH := $(arch)))
$(CROSS_TARGETS): cross

# Each cross build and its tests under qemu-user; an architecture whose cross
# compiler is not installed is skipped (.ci/run installs them), and so is each
# test where qemu-user or the target's C library is missing.
define test_cross_architecture
	@if command -v $(call cross_compiler,$(1)) >/dev/null; then \
	  $(MAKE) --no-print-directory cross ARCH=$(1) && $(call run_tests,$(1)); \
	else \
	  echo "$(1) tests skipped: they need $(call cross_compiler,$(1)) (Debian: g++-$(CROSS_TRIPLET_$(1)))"; \
	fi

endef
test-cross:
	$(foreach arch,$(CROSS_ARCHITECTURES),$(call test_cross_architecture,$(arch)))

clean:
	rm -rf -- '$(BUILD)'
