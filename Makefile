# `make run` starts the program and `make test` runs every test; the other
# targets are the checks that CI runs, the benchmark and the package.

BUILD_DIR ?= build
RELEASE_DIR := $(BUILD_DIR)/release
TEST_DIR := $(BUILD_DIR)/test
SANITIZE_DIR := $(BUILD_DIR)/sanitize
FUZZ_DIR := $(BUILD_DIR)/fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 60
LINT_DIR := $(BUILD_DIR)/lint
SOURCES := $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h fuzz/*.cpp)
# The benchmark's floor is checked for format only; it is built by the
# benchmark itself, not by CMake.
FORMATTED := $(SOURCES) $(wildcard bench/*.cpp)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test test-sanitized fuzz lint bench package build clean

build:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) --parallel $(JOBS)

run: build
	@$(RELEASE_DIR)/things

# Configures a Debug build with warnings as errors in $(1), with the extra
# CMake options $(2), builds it and runs every test in it.
define build_and_test
	cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Debug -DTHINGS_WERROR=ON $(2)
	cmake --build $(1) --parallel $(JOBS)
	ctest --test-dir $(1) --output-on-failure --parallel $(JOBS)
endef

test:
	$(call build_and_test,$(TEST_DIR))

# Every test again, on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; the first report fails the test.
test-sanitized: export ASAN_OPTIONS = detect_leaks=1:abort_on_error=1
test-sanitized: export UBSAN_OPTIONS = halt_on_error=1:print_stacktrace=1
test-sanitized:
	$(call build_and_test,$(SANITIZE_DIR),-DTHINGS_SANITIZE=ON)

# Fuzzes the whole dialogue for FUZZ_SECONDS. New inputs gather in
# $(FUZZ_DIR)/corpus; an input that crashes, trips a sanitizer, leaks or
# takes over 2 seconds is saved in $(FUZZ_DIR)/artifacts and fails the run.
fuzz:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHINGS_WERROR=ON -DTHINGS_FUZZ=ON \
		-DBUILD_TESTING=OFF
	cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target things_fuzzer
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/artifacts
	$(FUZZ_DIR)/fuzz/things_fuzzer $(FUZZ_DIR)/corpus fuzz/corpus \
		-dict=fuzz/things.dict -max_total_time=$(FUZZ_SECONDS) -timeout=2 \
		-artifact_prefix=$(FUZZ_DIR)/artifacts/ -print_final_stats=1

# The code must be as clang-format writes it and clean under clang-tidy,
# and the shell scripts clean under shellcheck.
# clang-tidy reads the compile commands of a clang++ configuration that
# includes the fuzzer; nothing is built.
lint:
	clang-format --dry-run --Werror $(FORMATTED)
	shellcheck -x bench/run.sh tests/*.sh .ci/run
	cmake -S . -B $(LINT_DIR) -DCMAKE_CXX_COMPILER=clang++ -DTHINGS_FUZZ=ON \
		>/dev/null
	printf '%s\n' $(filter %.cpp,$(SOURCES)) | \
		xargs -P $(JOBS) -n 1 clang-tidy -p $(LINT_DIR) --quiet

# Times the optimised program on large inputs and checks that its memory
# and system calls stay bounded; see bench/run.sh.
bench: build
	bench/run.sh $(RELEASE_DIR)/things

# The Debian package, build/release/things_VERSION_ARCH.deb.
package: build
	cd $(RELEASE_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
