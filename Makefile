# Two entry points: `make run` starts the program, `make test` runs every test.

BUILD_DIR ?= build
RELEASE_DIR := $(BUILD_DIR)/release
TEST_DIR := $(BUILD_DIR)/test
SANITIZE_DIR := $(BUILD_DIR)/sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test test-sanitized build clean

build:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) --parallel $(JOBS)

run: build
	@$(RELEASE_DIR)/things

test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTHINGS_WERROR=ON
	cmake --build $(TEST_DIR) --parallel $(JOBS)
	ctest --test-dir $(TEST_DIR) --output-on-failure --parallel $(JOBS)

# Every test again, on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; the first report fails the test.
test-sanitized:
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DTHINGS_WERROR=ON \
		-DTHINGS_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) --parallel $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(SANITIZE_DIR) --output-on-failure --parallel $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
