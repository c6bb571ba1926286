# The front door: `make`, `make test`, `make sanitize`, `make demo`,
# `make fuzz`, `make fuzz-long`, `make crashtest`, `make bench`.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
GEN      := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
CMAKE    := cmake
FUZZTIME ?= 10

.PHONY: all test sanitize demo fuzz fuzz-build fuzz-long crashtest bench deps clean layout

all: deps
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD) -j $(JOBS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	$(CMAKE) -S . -B build-sanitize $(GEN) -DCMAKE_BUILD_TYPE=Debug -DMOLVEX_SANITIZE=ON
	$(CMAKE) --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

demo: all
	scripts/demo.sh $(BUILD)/molvex

# Every target for FUZZTIME seconds; FUZZ_TARGETS="a_fuzzer ..." picks some.
fuzz: fuzz-build
	scripts/fuzz.sh build-fuzz $(FUZZTIME)

# Every target to 10 million executions, at most an hour each.
fuzz-long: fuzz-build
	scripts/fuzz.sh build-fuzz long 10000000 3600

fuzz-build:
	MOLVEX_NEED_CLANG=1 scripts/deps.sh
	CXX=clang++ $(CMAKE) -S . -B build-fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVEX_FUZZ=ON
	$(CMAKE) --build build-fuzz -j $(JOBS)

# The program killed at 20 moments of a run over 1,000 messages; a few
# minutes, so not part of `make test`.
crashtest: deps
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target molvex molvex_crash_trial
	$(BUILD)/molvex_crash_trial 20 1000

bench: deps
	$(CMAKE) -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DMOLVEX_BENCH=ON -DMOLVEX_TESTS=OFF
	$(CMAKE) --build build-bench -j $(JOBS)
	scripts/bench.sh build-bench

# The shape of src/: no include cycle, one direction between folders,
# few globals.
layout:
	scripts/layout.sh

# Installs what the build needs when this machine lacks it (Debian).
deps:
	@scripts/deps.sh

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench
