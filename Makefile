# Entry points for building, running and testing Veldra; see README.md.
# Every build folder is configured on each call (cheap, and it notices a newly installed
# WebKitGTK); ninja then rebuilds only what changed.

SHELL := /bin/bash
FUZZ_SECONDS ?= 300

CONFIGURE := cmake -G Ninja -S . -Wno-dev
NINJA := ninja -j2
# The desktop window needs WebKitGTK 4.1; without it the core and the headless driver still build.
# Expanded when a recipe runs, so after setup has installed it.
SHELL_FLAG = -DVELDRA_SHELL=$(if $(shell pkg-config --exists webkit2gtk-4.1 && echo yes),ON,OFF)

# The shell embeds the built page (ui/dist), so the page is built first when it exists.
PAGE := $(if $(wildcard ui/package.json),ui/dist/index.html)
PAGE_SOURCES := $(wildcard ui/*.json ui/*.js ui/*.ts ui/*.html) \
	$(shell find ui/src ui/public -type f 2>/dev/null)

.PHONY: setup build build-asan build-fuzz build-bench run test bench fuzz package clean

setup:
	@scripts/setup.sh

ui/dist/index.html: $(PAGE_SOURCES) | setup
	npm --prefix ui run build

build: setup $(PAGE)
	@$(CONFIGURE) -B build -DCMAKE_BUILD_TYPE=Release -DVELDRA_TESTS=OFF $(SHELL_FLAG) >/dev/null
	$(NINJA) -C build

build-asan: setup $(PAGE)
	@$(CONFIGURE) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELDRA_SANITIZE=ON -DVELDRA_WERROR=ON \
		$(SHELL_FLAG) >/dev/null
	$(NINJA) -C build-asan

# With the sanitizer build's flags too, so undefined behaviour stops the fuzzer as a finding.
build-fuzz: setup
	@CC=clang CXX=clang++ $(CONFIGURE) -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVELDRA_FUZZ=ON -DVELDRA_SANITIZE=ON -DVELDRA_SHELL=OFF -DVELDRA_TESTS=OFF >/dev/null
	$(NINJA) -C build-fuzz

build-bench: setup
	@$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELDRA_BENCH=ON \
		-DVELDRA_SHELL=OFF -DVELDRA_TESTS=OFF >/dev/null
	$(NINJA) -C build-bench

# build/veldra_<version>_<arch>.deb
package: build
	cd build && cpack -G DEB >/dev/null && ls veldra_*.deb

run: build
	@scripts/run.sh $(if $(FILE),"$(FILE)")

test: build build-asan build-fuzz package
	@scripts/test-all.sh

# The start-up benchmark times the desktop program of `build`.
bench: build-bench build
	@if [ -f bench/run.sh ]; then bash bench/run.sh; else build-bench/bench/veldra_bench; fi

fuzz: build-fuzz
	@scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz build-bench ui/dist
