# Thin wrapper around CMake; every target first makes sure the build's packages are installed.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: all deps test-deps configure build run test bench install package clean

all: build

deps:
	@scripts/install-deps build

test-deps:
	@scripts/install-deps build test

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	KXTUNE_CARD=virtual $(BUILD_DIR)/kxtune

test: test-deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j2

bench: build
	@cmake --build $(BUILD_DIR) --target benchmarks
	@bench/run-all $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack

clean:
	rm -rf $(BUILD_DIR)
