# SPDX-License-Identifier: MIT
# `make run` starts the program and `make test` runs its tests; `make
# distcheck` checks the release; `make help` lists the rest. Every build is
# a preset of CMakePresets.json, in build/PRESET, configured again each
# time it is built, which is quick once it is configured.

SHELL := bash
.SHELLFLAGS := -o pipefail -c
# Targets named together, as in `make clean test`, run one after the other:
# they share the build folders.
.NOTPARALLEL:

RELEASE_DIR := build/release
# What each install put where, for make uninstall; make clean keeps it.
RECORD_DIR := build/installed
PACKAGE_DIR := build/package
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
# Extra arguments for ctest, as in `make test ARGS='-L unit'`.
ARGS ?=
SOURCES := $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h tests/*/*.cpp tests/*/*.h fuzz/*.cpp)
# The benchmark's programs, bench/*.cpp, are built by the benchmark itself,
# not by CMake, so they are checked for format only.
FORMATTED := $(SOURCES) $(wildcard bench/*.cpp)
SHELL_SCRIPTS := bench/run.sh tests/*.sh tests/*/*.sh tools/*.sh .ci/run .ci/install-packages \
	.ci/package-cross debian/tests/end-to-end
# How many compilers and tests run at once: the -j given to make, as in
# `make -j8 test`, or else one for each processor.
PROCESSORS := $(shell nproc 2>/dev/null || echo 2)
JOBS ?= $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(PROCESSORS))

.PHONY: build run test check test-clang test-libcxx test-sanitized distcheck fuzz lint \
	bench dist package install uninstall update-dialogues windows arm64 s390x i386 \
	clean help

# Runs cmake and ctest as if from a shell, not as commands of this make:
# the builds run a make of their own, which would otherwise print its
# "Entering directory" lines and meet this make's jobserver with a -j of
# its own ("-j2 forced in submake").
standalone = env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL

# Fails, saying how to build elsewhere, when build/ cannot be written here,
# as in a read-only tree, where CMake would say only that it cannot make
# a folder of its own.
writable_build = { mkdir -p build 2>/dev/null && test -w build; } || \
	{ echo "make $@: cannot write build/ here; to build a read-only tree, configure it into a folder elsewhere: cmake -S . -B DIR" >&2; exit 1; }
# Empties the build folder of the preset $(1) when it was made for another
# tree, as in a copy of a tree that was built: its cache, and the objects
# and dependency files all through it, name the other tree's sources, so
# the build would compile those, and cmake refuses to configure this tree
# over it (--fresh would keep the objects). The fuzzer's inputs in
# $(FUZZ_DIR), corpus/ and artifacts/, stay.
forget_other_tree = cache=build/$(1)/CMakeCache.txt; \
	if test -f "$$cache" && \
		! grep -qxF 'CMAKE_HOME_DIRECTORY:INTERNAL=$(CURDIR)' "$$cache"; then \
		find build/$(1) -mindepth 1 -maxdepth 1 \
			! -name corpus ! -name artifacts -exec rm -rf {} +; \
	fi
# Configures the preset $(1), in build/$(1), and builds it, JOBS at a time,
# with the further options $(2) for the build, such as a --target.
configure = { $(writable_build); $(call forget_other_tree,$(1)); $(standalone) cmake --preset $(1); }
configure_and_build = $(call configure,$(1)) && \
	$(standalone) cmake --build --preset $(1) --parallel $(JOBS) $(2)

# Runs the shell command $(1) with its output kept back, in a log in
# build/: nothing is shown when it succeeds, everything on standard error
# when it fails.
define quietly
$(writable_build); log=$$(mktemp build/make-log.XXXXXX) && \
if ( $(1) ) >"$$log" 2>&1; then rm -f "$$log"; \
else status=$$?; cat "$$log" >&2; rm -f "$$log"; exit "$$status"; fi
endef

# Prints why the C++ compiler cannot build a program with AddressSanitizer
# and UndefinedBehaviorSanitizer that runs here, or nothing when it can: a
# runtime may be missing, or fail to start, as under fakeroot, whose
# library is preloaded before ASan's runtime, which must come first, or
# under a bound of address space, which ASan's shadow memory exceeds.
sanitizer_trouble = probe=$$(mktemp build/sanitizer-probe.XXXXXX); \
	if ! printf 'int main() { return 0; }\n' | \
		$${CXX:-c++} -fsanitize=address,undefined -x c++ - -o "$$probe" 2>/dev/null; then \
		echo "$${CXX:-c++} cannot build with ASan and UBSan here"; \
	elif ! ASAN_OPTIONS=detect_leaks=1 "$$probe" >/dev/null 2>&1; then \
		if test -n "$${FAKEROOTKEY:-}"; then \
			echo "ASan cannot start under fakeroot, whose library is preloaded before ASan's runtime"; \
		elif test "$$(ulimit -v)" != unlimited; then \
			echo "ASan cannot start under a bound of $$(ulimit -v) KiB of address space (ulimit -v)"; \
		else \
			echo "a program built with ASan and UBSan does not run here"; \
		fi; \
	fi; rm -f "$$probe"

# Fails with a one-line message naming the Debian package $(2) when the
# command $(1) is missing.
require = command -v $(1) >/dev/null 2>&1 || \
	{ echo "make $@: $(1) is missing; install the Debian package $(2)" >&2; exit 1; }

# Runs ctest on the preset $(1) with the options $(2), and ARGS unless
# $(3) is given. ctest's JUnit report, build/$(1)/junit.xml, says which
# tests were skipped and why (tests/skipped_tests.sh); it is removed
# first, so that a run that never starts leaves none. A filter that
# matches no test fails.
ctest_run = rm -f build/$(1)/junit.xml && \
	$(standalone) ctest --preset $(1) --parallel $(JOBS) --output-junit junit.xml $(2) \
		$(if $(3),,$(ARGS))
# Runs the tests of the preset $(1), then lists those that were skipped
# and why; fails when a test failed.
run_tests = status=0; $(call ctest_run,$(1)) || status=$$?; \
	tests/skipped_tests.sh build/$(1); exit "$$status"

# Builds the preset $(1) and runs its tests.
build_and_test = $(call configure_and_build,$(1)) && { $(call run_tests,$(1)); }

build:
	@$(call configure_and_build,release)

run:
	@$(call quietly,$(call configure_and_build,release))
	@$(RELEASE_DIR)/things

# The program's tests: every test of the test preset, which runs the
# program tests on the optimised program too, and builds it first; then,
# when they passed and the compiler has the sanitizers' runtimes, the unit
# tests again under ASan and UBSan, unless ARGS is given: it is for the
# first run alone. The tests skipped in either run are listed at the end.
# The optimised program's build folder is the release preset's, which the
# tests configure themselves when it is missing.
test:
	@$(call forget_other_tree,release)
	@$(call configure_and_build,test)
	@status=0; $(call ctest_run,test) || status=$$?; \
	builds=(build/test); also=(); \
	if $(if $(strip $(ARGS)),true,false); then \
		also=(--also "the sanitized unit tests: left out, as ARGS was given"); \
	elif ((status != 0)); then \
		also=(--also "the sanitized unit tests: tests above failed"); \
	elif trouble=$$($(sanitizer_trouble)); [[ -n $$trouble ]]; then \
		also=(--also "the sanitized unit tests: $$trouble"); \
	else \
		{ $(call configure_and_build,test-sanitized,--target things_unit_tests) && \
		$(call ctest_run,test-sanitized,-L unit,without ARGS); } || status=$$?; \
		builds+=(build/test-sanitized); \
	fi; \
	tests/skipped_tests.sh "$${also[@]}" "$${builds[@]}"; exit "$$status"

check: test

test-clang:
	@$(call require,clang++,clang)
	@$(call build_and_test,test-clang)

# Every test, built with clang++ and LLVM's libc++ (GoogleTest too, from
# /usr/src/googletest). The console reads and writes with the system's own
# calls on every library, so the program is the same; the tests' stream
# channel and the library's start-up are what differ. The program must have
# been linked with libc++, not libstdc++.
test-libcxx:
	@$(call require,clang++,clang)
	@printf '#include <iostream>\nint main() { std::cout << 1; }\n' | \
		clang++ -stdlib=libc++ -x c++ - -o /dev/null 2>/dev/null || \
		{ echo "make $@: libc++ is missing; install the Debian packages libc++-dev and libc++abi-dev" >&2; exit 1; }
	@$(call configure_and_build,test-libcxx)
	@ldd build/test-libcxx/things | grep -F libc++.so >/dev/null || \
		{ echo "make $@: build/test-libcxx/things is not linked with libc++" >&2; exit 1; }
	@$(call run_tests,test-libcxx)

# The tests under ASan and UBSan: all but those of the optimised program
# and those that a sanitizer's runtime keeps from running, the preloaded
# system call shim, the small stack and the C library alone.
test-sanitized:
	@$(call build_and_test,test-sanitized)

# The release's checks, as GNU's `make distcheck` makes them, in
# build/distcheck: the tarball of the last commit, with the working tree's
# changes committed in a clone, built elsewhere, tested, installed and
# uninstalled; the README's install steps; the Debian packages, built once
# from that tarball, with lintian, hardening-check and blhc; and two
# builds of the release against each other, root's against a regular
# user's among them. A check whose tool, second user or root is missing is
# skipped, and the skips are listed at the end, as for make test. It needs
# a git checkout of its own.
distcheck:
	@$(call require,git,git)
	@source tools/git_archive.sh && is_git_checkout . || \
		{ echo "make distcheck: needs a git checkout of this tree; $$no_checkout" >&2; exit 1; }
	@$(call configure,distcheck)
	@$(call run_tests,distcheck)

# Fuzzes the whole dialogue for FUZZ_SECONDS. New inputs gather in
# $(FUZZ_DIR)/corpus; an input that crashes, trips a sanitizer, leaks or
# takes over 2 seconds is saved in $(FUZZ_DIR)/artifacts and fails the run.
fuzz:
	@$(call require,clang++,clang)
	@echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' | \
		clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null || \
		{ echo "make $@: the libFuzzer runtime is missing; install the Debian package libclang-rt-dev" >&2; exit 1; }
	@$(call configure_and_build,fuzz)
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/artifacts
	$(FUZZ_DIR)/fuzz/things_fuzzer $(FUZZ_DIR)/corpus fuzz/corpus \
		-dict=fuzz/things.dict -max_total_time=$(FUZZ_SECONDS) -timeout=2 \
		-artifact_prefix=$(FUZZ_DIR)/artifacts/ -print_final_stats=1

# The code must be as clang-format writes it and clean under clang-tidy,
# and the shell scripts clean under shellcheck. clang-tidy reads the
# compile commands of the lint preset, which includes the fuzzer; they are
# configured afresh each time, so that a new source file is in them, and
# nothing is built. Its count of the warnings it hid in system headers is
# dropped.
lint:
	@$(call require,clang-format,clang-format)
	@$(call require,clang-tidy,clang-tidy)
	@$(call require,clang++,clang)
	@$(call require,shellcheck,shellcheck)
	clang-format --dry-run --Werror $(FORMATTED)
	shellcheck -x $(SHELL_SCRIPTS)
	@$(call configure,lint) >/dev/null
	printf '%s\n' $(filter %.cpp,$(SOURCES)) | \
		xargs -P $(JOBS) -n 1 clang-tidy -p build/lint --quiet 2>&1 | \
		{ grep -v '^[0-9]* warnings\? generated\.$$' || true; }
	@echo "lint: format, tidy and shellcheck clean"

# Counts the instructions of the optimised program on large inputs and a
# long session, times it against cat and a floor, and checks that its
# memory and system calls stay bounded; then counts the i386 build's,
# which only its ceilings per byte gate, or says why it cannot. Both run
# when the first misses a target; see bench/run.sh.
have_i386_compiler = command -v i686-linux-gnu-g++ >/dev/null 2>&1
bench:
	@$(call require,strace,strace)
	@$(call require,valgrind,valgrind)
	@$(call quietly,$(call configure_and_build,release))
	@if $(have_i386_compiler); then \
		$(call quietly,$(call configure_and_build,i386,--target things)); fi
	@status=0; \
	echo "bench/run.sh $(RELEASE_DIR)/things"; \
	bench/run.sh $(RELEASE_DIR)/things || status=$$?; \
	if $(have_i386_compiler); then \
		echo "bench/run.sh build/i386/things"; \
		bench/run.sh build/i386/things || status=$$?; \
	else \
		echo "bench: i386 left out: i686-linux-gnu-g++ is missing (Debian package g++-i686-linux-gnu)"; \
	fi; exit "$$status"

# The source release: build/dist/things-VERSION.tar.gz of the last commit,
# the same bytes for one commit, and its SHA-256 sum; see tools/dist.sh.
dist:
	tools/dist.sh

# The Debian packages and the source package of that tarball, in
# $(PACKAGE_DIR), with the build's output in a .build file beside them;
# see tools/package.sh.
package:
	tools/package.sh $(PACKAGE_DIR)

# Installs the program and its manual page under $(DESTDIR)$(PREFIX), and
# records in $(RECORD_DIR) what it installed there and the folders it
# created; `make uninstall` with the same DESTDIR and PREFIX removes them
# again, before or after `make clean`. Installs into other destinations
# keep records of their own. See tools/install.sh.
install:
	@$(absolute_prefix)
	@$(call quietly,$(call configure_and_build,release))
	tools/install.sh install $(RELEASE_DIR) $(RECORD_DIR) '$(DESTDIR)' '$(PREFIX)'

uninstall:
	@$(absolute_prefix)
	tools/install.sh uninstall $(RELEASE_DIR) $(RECORD_DIR) '$(DESTDIR)' '$(PREFIX)'

# PREFIX must be an absolute path: a shell leaves the tilde of
# PREFIX=~/.local as it is after the =, and the install would go into a
# folder named ~ here. Checked before anything is built.
absolute_prefix = case '$(PREFIX)' in /*) ;; *) \
	echo "make $@: PREFIX $(PREFIX) is not an absolute path; for your home, write PREFIX=\"\$$HOME/.local\"" >&2; \
	exit 1 ;; esac

# Writes every tests/program/dialogues/NAME.out anew from the current program, for
# review with `git diff` after a deliberate change of the output.
update-dialogues:
	@$(call quietly,$(call configure_and_build,release))
	@for input in tests/program/dialogues/*.in; do \
		$(RELEASE_DIR)/things <"$$input" >"$${input%.in}.out" || exit 1; \
	done
	@git status --short tests/program/dialogues

# The program cross-built for 64-bit Windows, build/windows/things.exe,
# run under Wine on every scripted dialogue.
windows:
	@$(call require,x86_64-w64-mingw32-g++,g++-mingw-w64-x86-64)
	@$(call require,wine,wine)
	@$(call configure_and_build,windows)
	tests/program/cross_dialogues.sh tests/program/dialogues wine build/windows/things.exe

# The program and its unit tests cross-built for Linux on another
# processor, run under qemu-user: the unit tests, with the list of those
# skipped, and every scripted dialogue. $(1) is the preset, $(2) the GNU
# target of Debian's cross compiler, g++-$(2), and $(3) qemu-user's
# emulator of that processor.
define linux_cross
@$(call require,$(2)-g++,g++-$(2))
@$(call require,$(3),qemu-user)
@$(call build_and_test,$(1))
tests/program/cross_dialogues.sh tests/program/dialogues $(3) build/$(1)/things
endef

# 64-bit Arm Linux, where plain char is unsigned.
arm64:
	$(call linux_cross,arm64,aarch64-linux-gnu,qemu-aarch64)

# 64-bit IBM Z Linux, big-endian, where plain char is unsigned too.
s390x:
	$(call linux_cross,s390x,s390x-linux-gnu,qemu-s390x)

# 32-bit x86 Linux without SSE2, where size_t and long are 32 bits.
i386:
	$(call linux_cross,i386,i686-linux-gnu,qemu-i386)

# Removes every build, but not the records of installs, which make
# uninstall needs; whatever they record, they never stop the clean. A
# read-only folder that a test killed at its timeout left, such as an
# unpacked tarball, is made writable first.
clean:
	@if [ -d build ]; then find build -type d ! -perm -u+w -exec chmod u+w {} + 2>/dev/null; true; fi
	@if [ -d $(RECORD_DIR) ]; then \
		find build -mindepth 1 -maxdepth 1 ! -path $(RECORD_DIR) -exec rm -rf {} + && \
		echo "make clean: kept $(RECORD_DIR), the records of installs, for make uninstall"; \
	else \
		rm -rf build; \
	fi

help:
	@printf '%s\n' \
		'make build             build the optimised program, build/release/things' \
		'make run               build quietly, then run the program' \
		'make test              build and run the tests (ARGS=... goes to ctest)' \
		'make check             the same as make test' \
		'make distcheck         check the release: tarball, install, packages' \
		'make test-clang        every test, built with clang++' \
		'make test-libcxx       every test, built with clang++ and libc++' \
		'make test-sanitized    the tests under ASan and UBSan (see CONTRIBUTING.md)' \
		'make fuzz              fuzz the dialogue for FUZZ_SECONDS (60)' \
		'make lint              clang-format, clang-tidy and shellcheck' \
		'make bench             the benchmark and its targets' \
		'make dist              the source tarball of the last commit, build/dist' \
		'make package           the Debian packages, from the tarball, build/package' \
		'make install           install under DESTDIR and PREFIX (/usr/local)' \
		'make uninstall         undo make install (the same DESTDIR and PREFIX)' \
		'make update-dialogues  write tests/program/dialogues/*.out from the program' \
		'make windows           cross-build for Windows; dialogues under Wine' \
		'make arm64             cross-build for arm64; tests under qemu-user' \
		'make s390x             cross-build for s390x; tests under qemu-user' \
		'make i386              cross-build for i386; tests under qemu-user' \
		'make clean             remove build/, but the records of installs' \
		'make help              this list'
