# The front door: `make`, `make test`, `make sanitize`, `make demo`,
# `make fuzz`, `make fuzz-long`, `make crashtest`, `make bench`.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
GEN      := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
CMAKE    := cmake
FUZZTIME ?= 10

.PHONY: all test sanitize demo fuzz fuzz-build fuzz-long crashtest bench deps test-deps clean layout

# The program and its manual pages, nothing else: the build tools are all
# it needs.
all: deps
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target molvex molvex_man

# Every test. The FTN peers are unpacked under build/peers first; a test
# that finds one missing fails here instead of skipping.
test: test-deps
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && MOLVEX_REQUIRE_PEERS=1 ctest --output-on-failure --no-tests=error -j $(JOBS)

sanitize: test-deps
	$(CMAKE) -S . -B build-sanitize $(GEN) -DCMAKE_BUILD_TYPE=Debug -DMOLVEX_SANITIZE=ON
	$(CMAKE) --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  MOLVEX_REQUIRE_PEERS=1 ctest --output-on-failure --no-tests=error -j $(JOBS)

# Builds the program only and runs it on a scratch copy of examples/demo.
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
crashtest: test-deps
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target molvex molvex_crash_trial
	$(BUILD)/molvex_crash_trial 20 1000

bench: deps
	$(CMAKE) -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DMOLVEX_BENCH=ON -DMOLVEX_TESTS=OFF
	$(CMAKE) --build build-bench -j $(JOBS)
	scripts/bench.sh build-bench

# Installs the program, its manual pages and share/doc/molvex (README,
# copyright, changelog, examples) under PREFIX, the sample configuration
# (unless one is there) as etc/molvex/molvex.cfg and the log directory
# var/log/molvex (in /etc and /var when PREFIX is /usr), staged below
# DESTDIR when it is set: `make install PREFIX=/usr DESTDIR=/tmp/stage`.
PREFIX   ?= /usr/local
.PHONY: install deb
install: all
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, build/molvex_VERSION_ARCH.deb: install it with
# `apt-get install ./build/molvex_*.deb`. dpkg-shlibdeps (dpkg-dev) finds
# its dependencies; `make test` installs it, and lintian, which checks it.
deb: all
	cd $(BUILD) && cpack -G DEB

# The shape of src/: no include cycle, one direction between folders,
# few globals.
layout:
	scripts/layout.sh

# Installs what the build needs when this machine lacks it (Debian).
deps:
	@scripts/deps.sh

# ... and what the tests need: GoogleTest, the manual and package checkers,
# and the FTN peers unpacked under build/peers (never installed).
test-deps:
	@scripts/deps.sh test

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench
