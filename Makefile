# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - install what is missing, build, start the program
# make test  - the same, then run every test
# make bench - build and run the benchmarks
PRESET ?= debug
BUILD  := build/$(PRESET)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS   ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake --preset $(PRESET) >/dev/null; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. Start the program in a virtual one with:"; \
	  echo "  xvfb-run -a $(BUILD)/pelorin_app"; \
	  exit 1; \
	fi
	@$(BUILD)/pelorin_app

test: build
	@bash scripts/with-test-session.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	@rm -rf build
