# Thin wrapper around CMake; every target first makes sure the build's packages are installed.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
SANITIZE_BUILD_DIR ?= build-sanitize
PREFIX ?= /usr/local

.PHONY: all deps test-deps configure build run test test-sanitize bench install package clean

all: build

deps:
	@scripts/install-deps build

test-deps:
	@scripts/install-deps build test

# A new build folder leaves the tests out, so that make run needs and builds the programs alone,
# whatever test packages are installed; make test and make bench turn them on, and they stay on.
TESTS_OPTION = $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DKXTUNE_TESTS=OFF)
test bench: TESTS_OPTION = -DKXTUNE_TESTS=ON

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_INSTALL_PREFIX=$(PREFIX) $(TESTS_OPTION)

build: configure
	@cmake --build $(BUILD_DIR)

run: configure
	@cmake --build $(BUILD_DIR) --target kxtune kxtunectl
	KXTUNE_CARD=virtual $(BUILD_DIR)/kxtune

# The tests mostly wait on windows, buses, sound servers and the clock, so one more runs at once
# than there are cores; many more starve the ones that judge sound against the clock and the
# screen reader's bus. Each starts its own servers and display, so none needs another's lock.
TEST_JOBS ?= $(shell echo $$(($$(nproc) + 1)))

test: test-deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(TEST_JOBS)

# These judge sound, a measure or a station's name against the clock, which an unoptimised,
# instrumented build cannot keep up with on a busy machine; the DSP blocks and sound paths they
# use run under the sanitizers in the other tests.
# ClosingDoesNotWaitOnADeviceThatHangs leaves the hung device's memory to it on purpose.
REAL_TIME_SOUND_TESTS = SdrReception\.(PlaysEach|AScanOfTheBand|EachStationsName|AStickPulledOut|MutingSilences|AStreamError|ClosingDoesNotWait|AfterATuneNothing)|SdrMinute\.|RadioSoundTest\.TheRadiosTone|AudioOutput\.PlaysEach|AudioOutput\.AProducerFaster|SdrSurvey\.(CancelledMidway|FindsEveryStation)

# Under the sanitizers on a busy machine the station strip's runs do not always show kxtune on the
# accessibility bus within a minute, the light ones too. Its dark cases were the worst, as GTK
# registered the process a second time and had the bus start GIO's daemon; that is gone.
SANITIZER_E2E_GAPS = e2e\.station_strip

# The remote stick's server is an uninstrumented program, which cannot load the instrumented test
# stick module it serves; the remote path's own code runs under the sanitizers in the other tests.
SANITIZER_HOST_GAPS = SdrReception\.(AStickOnAnotherMachine|AStickServedOnTheNetwork)|e2e\.sdr_remote_stick

# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer. Leaks in
# libraries outside kxtune are listed, with the reason, in tests/sanitizers/leaks.supp.
test-sanitize: test-deps
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKXTUNE_SANITIZE=ON \
		-DKXTUNE_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
	@cmake --build $(SANITIZE_BUILD_DIR)
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j$(TEST_JOBS) \
			-E '$(REAL_TIME_SOUND_TESTS)|$(SANITIZER_E2E_GAPS)|$(SANITIZER_HOST_GAPS)'

# GNU Radio too, which the SDR demodulator is measured against.
bench: test-deps build
	@scripts/install-deps build test bench
	@cmake --build $(BUILD_DIR) --target benchmarks
	@bench/run-all $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR)
