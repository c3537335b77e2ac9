# Quillmere: `make run` sets up and starts the application, `make test` sets up and runs
# every test. Both install what is missing from Debian's packages first.

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# WERROR=1 turns compiler warnings into errors (CI sets it).
WERROR_FLAG = -DQUILLMERE_WERROR=$(if $(filter 1,$(WERROR)),ON,OFF)

# (Re)configures a build folder when it has no CMake cache yet or was made by another
# generator than Ninja; otherwise the build itself reruns CMake when a list file changed.
# $(1): folder, $(2): flags.
define configure
	@if [ ! -f $(1)/CMakeCache.txt ] || ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(1)/CMakeCache.txt; then \
	  rm -rf $(1); \
	fi
	cmake -S . -B $(1) -G Ninja $(2)
endef

.PHONY: all deps build run test test-asan check-threads bench fuzz package tidy tidy-changed clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	$(call configure,$(BUILD),$(CMAKE_FLAGS) $(WERROR_FLAG))
	cmake --build $(BUILD) -j $(JOBS)

# The window needs a display: without one this says so before building anything.
run:
	@scripts/run.sh --check-display
	@$(MAKE) --no-print-directory build
	scripts/run.sh $(BUILD)/bin/quillmere

# Every test, the sanitizer builds included; the last lines name the tests skipped and why.
test: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	scripts/run-tests.sh $(BUILD) $(ASAN_BUILD) "$(WERROR_FLAG)" $(TSAN_BUILD)

# Only the threaded parts under the thread sanitizer (also part of `make test`).
check-threads: deps
	scripts/check-threads.sh $(TSAN_BUILD) "$(WERROR_FLAG)"

# The converter and its tests under the address and undefined-behaviour sanitizers.
test-asan: deps
	$(call configure,$(ASAN_BUILD),-DQUILLMERE_WITH_QT=OFF -DQUILLMERE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	$(call configure,$(BENCH_BUILD),-DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BENCH=ON -DQUILLMERE_TESTS=OFF)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/run-bench.sh $(BENCH_BUILD)

fuzz: deps
	$(call configure,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_FUZZ=ON -DQUILLMERE_WITH_QT=OFF)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# The Debian package of the main build (build/quillmere_*.deb).
package: build
	cd $(BUILD) && cpack -G DEB

# The static checks we keep (.clang-tidy) over the sources, on the main build's compile commands
# (not the sources that include qpdf's headers, which clang 14 cannot parse: see tidy-changed.sh).
tidy: build
	git ls-files '*.cpp' | grep -v -e '_test\.cpp$$' -e '^tests/' -e 'CodePageTables' -e '^adapters/pdf/PdfAssembly' -e '^adapters/pdf/PaperSize' | \
	  xargs -P $(JOBS) -n 8 clang-tidy -p $(BUILD) --quiet

# The same checks over the sources changed since BASE (default: where this branch left main, or
# the last commit), failing on any finding; CI runs it.
tidy-changed: build
	scripts/tidy-changed.sh $(BUILD) $(BASE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
