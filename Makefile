# Front door: `make run` and `make test` are the whole set-up on a fresh Debian machine.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# Warnings fail the build in CI (which sets CI=true), and only warn elsewhere.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all deps configure build run demo test check test-asan test-tsan fuzz bench install deb deb-deps deb-check clean

all: build

deps:
	bash scripts/install-deps

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DDATALOGGER_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	./$(BUILD_DIR)/datalogger

demo: deps build
	./$(BUILD_DIR)/datalogger-demo $(DEMO_ARGS)

test: deps build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Formatting, layering and the dialog and clock seams (see CONTRIBUTING.md).
check:
	bash scripts/check

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build folder.
# Leaks inside system libraries that Qt loads are suppressed in tests/lsan.supp (see there why);
# leaks in our own code still fail the run.
ASAN_BUILD_DIR ?= build-asan
SANITIZER_ENV = \
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Sanitized frames are several times larger than release ones: the deepest formula evaluation
# (a reference chain through every cell) needs 2-4 MB in a release build and over 8 MB here.
SANITIZER_STACK_KB = 65536

test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DDATALOGGER_SANITIZE=ON -DDATALOGGER_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	ulimit -s $(SANITIZER_STACK_KB) && cd $(ASAN_BUILD_DIR) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The tests that run work on threads of their own (the logger's queue, the fault sweep, the window's
# archive, a site's readers), under ThreadSanitizer in their own build folder; only they and what
# they link are built.
# tests/tsan.supp says which reports inside Qt and GLib are suppressed, and why.
TSAN_BUILD_DIR ?= build-tsan
TSAN_TESTS = tst_loggerthread tst_faultsweep tst_archivewindow tst_cliarchive
# The window's archive tests start a server of their own (a fork that execs at once) while threads run.
TSAN_ENV = TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:second_deadlock_stack=1:die_after_fork=0
empty :=
space := $(empty) $(empty)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DDATALOGGER_TSAN=ON -DDATALOGGER_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD_DIR) && $(TSAN_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) \
		-R '^($(subst $(space),|,$(TSAN_TESTS)))$$'

# libFuzzer targets for every parser of outside input, built with clang in their own folder.
# Each runs FUZZ_SECONDS on its committed corpus (tests/fuzz/corpus/<target>) plus the inputs it
# found before (kept in the build folder, so the tree changes only when a finding is committed).
# A finding's input is written to $(FUZZ_BUILD_DIR)/findings/. FUZZ_JOBS targets run side by side
# (see scripts/fuzz): with 1 they run one after another and the first finding stops the run.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
# Longer corpus files (the reference chain through every cell) are cut to this when mutated.
FUZZ_MAX_LEN ?= 4096
FUZZ_TARGETS ?= datafile formula streamdecoder recorddecoder configimage loggerreplies import profile
FUZZ_ENV = \
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz:
	bash scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DDATALOGGER_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) --target fuzzers -j $(JOBS)
	@ulimit -s $(SANITIZER_STACK_KB) && $(FUZZ_ENV) bash scripts/fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_MAX_LEN) \
		$(FUZZ_JOBS) $(FUZZ_TARGETS)

# Honours DESTDIR and PREFIX: make install DESTDIR=/tmp/x PREFIX=/usr
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package of the production programs, built by CPack (packaging/cpack.cmake) into
# $(BUILD_DIR)/datalogger_VERSION-1_ARCH.deb; an older version's package is removed first, so that
# ./build/datalogger_*.deb names one file.
deb: deb-deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target datalogger datalogger-cli
	rm -f $(BUILD_DIR)/datalogger_*.deb
	cd $(BUILD_DIR) && cpack

deb-deps:
	bash scripts/install-deps --deb

# Lints the package, installs it on this machine, checks it, and removes it again (as root).
deb-check: deb
	bash scripts/deb-check $(BUILD_DIR)

# Every benchmark program in turn, each to its end; then one table of every goal with its figure,
# met or missed, and a failure if any goal was missed or any benchmark failed (scripts/bench).
bench: deps build
	bash scripts/install-deps --bench
	cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@bash scripts/bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
