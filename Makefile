# Entry points: make test, make run, make bench, make fuzz. Builds go to
# build/ (tests), build-asan/ (sanitizers), build-bench/ (optimised, with
# benchmarks) and build-fuzz/ (clang, the fuzz targets).
JOBS ?= 2
CMAKE ?= cmake

FUZZ_SECONDS ?= 60

.PHONY: all deps build test test-share crash-sweep test-sanitize format format-check bench fuzz run clean

all: build

# Every entry point starts by installing the Debian packages that are
# missing, so that a fresh machine needs nothing typed before it.
deps:
	@scripts/install-deps

build: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The sources in the house style (.clang-format): format rewrites them,
# format-check fails naming each file that departs from it.
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The tests of several stations again, station A and station B on two
# mounts of one real GlusterFS volume (two clients of one file server);
# needs root and FUSE, and is skipped with a note where they are missing.
test-share: build
	scripts/test-share build

# The crash sweeps at every write of each save (make test kills at a spread
# of them): over a minute on one core, so the saves run side by side.
crash-sweep: build
	VELDOR_CRASH_SWEEP=full ctest --test-dir build -R 'SaveCrash[.]|SaveSweep[.]' -j $(JOBS) --output-on-failure

test-sanitize: deps
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELDOR_SANITIZE=ON
	$(CMAKE) --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Only the benchmark programs are built there: the tests are built and run
# by the other entry points.
bench: deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELDOR_BENCH=ON
	$(CMAKE) --build build-bench -j $(JOBS) --target bench-programs
	$(CMAKE) --build build-bench --target run-bench
	scripts/with-share build-bench/bench/share_bench

# Each reader of files or bytes under libFuzzer with AddressSanitizer and
# UBSan (fuzz/README.md), FUZZ_SECONDS each: one line per target, and a
# failure on any finding. Built by clang in its own folder; the ordinary
# build stays with GCC and replays the seeds and findings as tests.
fuzz: deps
	$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDOR_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	$(CMAKE) --build build-fuzz -j $(JOBS) --target fuzz-programs
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run build-fuzz

# The demo data (password 1234) is made once in demo/; the program's own
# state (run marker, work files) goes to the user's state folder.
run: build
	@test -f demo/CLIENT.DBF || build/tools/veldor-demo demo
	cd demo && ../build/app/veldor

clean:
	rm -rf build build-asan build-bench build-fuzz
