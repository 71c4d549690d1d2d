# Two entry points: `make run` starts the program, `make test` runs every test.

BUILD_DIR ?= build
RELEASE_DIR := $(BUILD_DIR)/release
TEST_DIR := $(BUILD_DIR)/test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build clean

build:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) --parallel $(JOBS)

run: build
	@$(RELEASE_DIR)/things

test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTHINGS_WERROR=ON
	cmake --build $(TEST_DIR) --parallel $(JOBS)
	ctest --test-dir $(TEST_DIR) --output-on-failure --parallel $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
