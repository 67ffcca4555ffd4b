# Mossgate: the two commands a newcomer needs are `make play` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build play test bench clean fuzz fuzz-deps

deps:
	@scripts/setup-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DMOSSGATE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

play: build
	$(BUILD_DIR)/mossgate $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)

# libFuzzer builds of fuzz/*.cpp with clang and AddressSanitizer (not part of
# `make test`). Run one with e.g. `build/fuzz/config_record_fuzz -max_total_time=60`;
# seeds are in fuzz/corpus/NAME/ where there are some.
FUZZ_DIR ?= $(BUILD_DIR)/fuzz
FUZZ_CXX ?= clang++
FUZZ_CXXFLAGS = -std=c++20 -g -O1 -I. -MMD -MP -DMOSSGATE_DEFAULT_TRACKING_ID='"UA-00000000-1"'
FUZZ_RUNTIME_SOURCES = platform/core/Value.cpp platform/core/ScriptObject.cpp platform/core/Date.cpp \
  platform/core/RegExp.cpp platform/core/StringUtil.cpp platform/utils/ByteArray.cpp platform/utils/AMF3.cpp
FUZZ_SOURCES_amf3_fuzz = $(FUZZ_RUNTIME_SOURCES)
FUZZ_SOURCES_config_record_fuzz = $(FUZZ_RUNTIME_SOURCES) shell/GameConfig.cpp \
  platform/system/NativeApplication.cpp platform/system/ApplicationDescriptor.cpp \
  platform/events/EventDispatcher.cpp platform/events/Events.cpp
FUZZ_SOURCES_extensions_settings_fuzz = platform/native/ExtensionSettings.cpp
FUZZERS = amf3_fuzz config_record_fuzz extensions_settings_fuzz

fuzz: fuzz-deps
	@$(MAKE) --no-print-directory $(addprefix $(FUZZ_DIR)/,$(FUZZERS))
	@echo "fuzzers: $(addprefix $(FUZZ_DIR)/,$(FUZZERS))"

# clang and its libFuzzer runtime, when missing.
fuzz-deps:
	@if ! command -v $(FUZZ_CXX) >/dev/null 2>&1 || \
	    [ ! -e "$$($(FUZZ_CXX) -print-file-name=libclang_rt.fuzzer-$$(uname -m).a)" ]; then \
	  echo "fuzz: installing clang libclang-rt-dev"; \
	  SUDO=; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends clang libclang-rt-dev || \
	  { $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive \
	    $$SUDO apt-get install -y --no-install-recommends clang libclang-rt-dev; }; \
	fi

$(FUZZ_DIR)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_CXXFLAGS) -fsanitize=fuzzer-no-link,address -c $< -o $@

fuzz_objects = $(patsubst %.cpp,$(FUZZ_DIR)/obj/%.o,fuzz/$(1).cpp $(FUZZ_SOURCES_$(1)))
.SECONDEXPANSION:
$(addprefix $(FUZZ_DIR)/,$(FUZZERS)): $(FUZZ_DIR)/%: $$(call fuzz_objects,$$*)
	$(FUZZ_CXX) -fsanitize=fuzzer,address $^ -lz -lpcre2-8 -o $@

-include $(shell find $(FUZZ_DIR)/obj -name '*.d' 2>/dev/null)
