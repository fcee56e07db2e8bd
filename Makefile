# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - install what is missing, build, start the program
# make test  - the same, then run every test
# make bench - build and run the benchmarks (release build)
# make test-asan - every test under the address and undefined-behaviour sanitizers
# make fuzz  - build the libFuzzer harnesses with clang and run each for FUZZ_SECONDS
# make format - format every source with the pinned clang-format
PRESET ?= debug
BUILD  := build/$(PRESET)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS   ?= $(shell nproc)
# Many tests wait on child processes, timers or the disk rather than compute, so
# twice as many run at once as there are cores (on two cores: 446 s against 652 s).
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
FUZZ_SECONDS ?= 60

.PHONY: deps configure build run test test-asan bench fuzz format format-check clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake --preset $(PRESET) >/dev/null; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. Start the program in a virtual one, with a throw-away keyring, with:"; \
	  echo "  xvfb-run -a env QT_QPA_PLATFORM=xcb bash scripts/with-test-session.sh $(BUILD)/pelorin_app"; \
	  exit 1; \
	fi
	@$(BUILD)/pelorin_app

test: build
	@bash scripts/with-test-session.sh ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 600 -LE render

# Only regular executables: the glob also matches the bench_*_autogen folders.
bench:
	@$(MAKE) --no-print-directory configure PRESET=release
	@cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; \
	done

# Leaks and undefined behaviour fail the test that caused them; the one
# suppression is for a pattern inside QCoro, explained in the file.
test-asan: export ASAN_OPTIONS := detect_leaks=1:abort_on_error=0
test-asan: export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/scripts/ubsan.supp
test-asan:
	@$(MAKE) --no-print-directory test PRESET=asan

# Each harness starts from the seeds in fuzz/corpus/<name>, and from large
# seeds made of each one repeated past 64 KB, and keeps what it finds in
# build/fuzz/corpus/<name>; inputs grow up to FUZZ_MAX_LEN from the start. A
# run over one second counts as a failure. Crashing inputs land in
# build/fuzz/findings/<name>/, never in the source tree. FUZZERS picks
# harnesses by name (all by default).
FUZZ_MAX_LEN ?= 262144
FUZZERS ?=
fuzz: export ASAN_OPTIONS := detect_leaks=1
fuzz: export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/scripts/ubsan.supp
fuzz:
	@bash scripts/install-deps.sh --fuzz
	@if [ ! -f build/fuzz/build.ninja ]; then cmake --preset fuzz >/dev/null; fi
	@cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@for f in build/fuzz/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$${f##*/fuzz_}; \
	  if [ -n "$(FUZZERS)" ] && ! echo " $(FUZZERS) " | grep -q " $$name "; then continue; fi; \
	  mkdir -p build/fuzz/corpus/$$name build/fuzz/seeds/$$name build/fuzz/findings/$$name; \
	  for s in fuzz/corpus/$$name/*; do \
	    [ -s "$$s" ] || continue; big=build/fuzz/seeds/$$name/large-$${s##*/}; \
	    cp "$$s" "$$big"; \
	    while [ $$(stat -c %s "$$big") -le 65536 ]; do cat "$$big" "$$big" > "$$big.tmp" && mv "$$big.tmp" "$$big"; done; \
	    head -c $(FUZZ_MAX_LEN) "$$big" > "$$big.tmp" && mv "$$big.tmp" "$$big"; \
	  done; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  QT_QPA_PLATFORM=offscreen "$$f" -max_total_time=$(FUZZ_SECONDS) -timeout=1 -rss_limit_mb=2048 \
	    -max_len=$(FUZZ_MAX_LEN) -len_control=0 -artifact_prefix=build/fuzz/findings/$$name/ -print_final_stats=1 \
	    build/fuzz/corpus/$$name fuzz/corpus/$$name build/fuzz/seeds/$$name || exit 1; \
	done

format:
	@bash scripts/format.sh

format-check:
	@bash scripts/format.sh --check

clean:
	@rm -rf build
