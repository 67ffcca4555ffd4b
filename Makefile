# Mossgate: the two commands a newcomer needs are `make play` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build programs play test bench clean checked-deps checked-configure sanitize fuzz

deps:
	@scripts/setup-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DMOSSGATE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The program and the tools the README runs (build/NAME), without the tests
# and the benchmarks.
PROGRAMS := mossgate configrec libpack devserver artview soundsynth

# Builds the programs; `play` then starts the game.
programs: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMS)

play: programs
	$(BUILD_DIR)/mossgate $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; $$b; done
	@echo "== idle CPU of the window (Xvfb)"; scripts/idle-cpu $(BUILD_DIR)/mossgate

clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR)

# The checked build: clang with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (undefined behaviour stops the program; the
# defaults are in tools/sanitizer/SanitizerDefaults.cpp), in its own
# directory, holding the tests and the libFuzzer targets of fuzz/.
SAN_DIR ?= $(BUILD_DIR)-san
SAN_CXX ?= clang++
# Seconds each fuzz target runs in `make fuzz`, and how many run at a time.
FUZZ_TIME ?= 20
FUZZ_JOBS ?= 1

checked-deps:
	@scripts/setup-deps checked

checked-configure: checked-deps
	@cmake -S . -B $(SAN_DIR) -G Ninja -DCMAKE_CXX_COMPILER=$(SAN_CXX) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DMOSSGATE_FUZZ=ON -DMOSSGATE_WERROR=$(WERROR) >/dev/null

# Every test, on the checked build (tests/app runs the checked program).
sanitize: checked-configure
	@cmake --build $(SAN_DIR) -j $(JOBS)
	cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_TIME seconds from its seeds (fuzz/corpus/NAME/);
# fails on a finding. scripts/run-fuzzers says where the logs and findings are.
fuzz: checked-configure
	@cmake --build $(SAN_DIR) -j $(JOBS) --target fuzzers
	@FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzzers $(SAN_DIR) $(FUZZ_TIME)
