# Set-up and everyday commands; see README.md.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
TEST_PACKAGES := cmake g++ g++-multilib googletest libgtest-dev libbenchmark-dev stockfish libgaviotatb-dev gaviotatb zlib1g-dev libfathom-dev fathom fairymax man-db groff-base clang libclang-rt-14-dev

PREFIX ?= /usr/local

.PHONY: build run install test test64 test32 test-asan test-tsan test-fuzz fuzz fuzz-build soak deps bench bench-ab bench-perft bench-eval bench-book bench-ping bench-clock bench-threads clean
.DEFAULT_GOAL := build

# Compilers given on the command line or in the environment reach cmake; each choice builds in
# its own folder, because cmake keeps the compiler a folder was first configured with. Only CC
# given: its C++ companion (gcc-12 -> g++-12, clang -> clang++); for another name cmake picks.
given = $(filter environment environment% command%,$(origin $(1)))
CC_GIVEN := $(if $(call given,CC),$(CC))
CXX_GIVEN := $(if $(call given,CXX),$(CXX),$(if $(CC_GIVEN),$(shell echo '$(CC_GIVEN)' | sed -n -e 's/gcc\([^/+]*\)$$/g++\1/p' -e 's/clang\([^/+]*\)$$/clang++\1/p')))
COMPILERS := $(if $(CC_GIVEN),-DCMAKE_C_COMPILER=$(CC_GIVEN)) $(if $(CXX_GIVEN),-DCMAKE_CXX_COMPILER=$(CXX_GIVEN))
RELEASE := build/release$(if $(CC_GIVEN)$(CXX_GIVEN),-$(subst /,_,$(CC_GIVEN)$(if $(CC_GIVEN),$(if $(CXX_GIVEN),-))$(CXX_GIVEN)))

# With -j the job slots of this make reach cmake's own (the + keeps them open); without, JOBS.
BUILD_JOBS = $$(case " $$MAKEFLAGS" in *" -j"*|*jobserver*) ;; *) echo -j$(JOBS) ;; esac)

# The Release build; with EXE=NAME the engine is also left at ./NAME (for testing frameworks).
build:
	$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF $(COMPILERS) >/dev/null
	+$(CMAKE) --build $(RELEASE) $(BUILD_JOBS)
ifneq ($(EXE),)
	cp $(RELEASE)/brindle $(EXE)
endif

run: build
	./$(RELEASE)/brindle

# The Release build installed under $(PREFIX), staged below $(DESTDIR) when that is given.
install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(RELEASE) --prefix "$(PREFIX)"

deps:
	@./tools/ensure-packages.sh $(TEST_PACKAGES)

# Every test: the 64-bit and the 32-bit Release builds, the sanitizer builds, then the fuzz
# targets replaying their seed corpora.
test: deps
	$(MAKE) test64 test32 test-asan test-tsan test-fuzz

test64:
	$(CMAKE) -S . -B build/test64 -DCMAKE_BUILD_TYPE=Release -DBRINDLE_WERROR=ON -DBRINDLE_BENCH=OFF -DBRINDLE_EGBB_LIB=ON -DBRINDLE_SYZYGY=ON
	$(CMAKE) --build build/test64 -j$(JOBS)
	ctest --test-dir build/test64 -j$(JOBS) --output-on-failure

test32:
	$(CMAKE) -S . -B build/test32 -DCMAKE_BUILD_TYPE=Release -DBRINDLE_WERROR=ON -DBRINDLE_M32=ON
	$(CMAKE) --build build/test32 -j$(JOBS)
	ctest --test-dir build/test32 -j$(JOBS) --output-on-failure

test-asan:
	$(CMAKE) -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_WERROR=ON -DBRINDLE_SANITIZE=ON -DBRINDLE_CHECKS=ON -DBRINDLE_BENCH=OFF -DBRINDLE_EGBB_LIB=ON -DBRINDLE_SYZYGY=ON
	$(CMAKE) --build build/asan -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan -j$(JOBS) --output-on-failure

# ThreadSanitizer on the tests that run threads: the shared transposition table, perft and its
# count table, the search on several threads and its clock, UCI searches, go perft and bench
# with their input listener, and Syzygy probes from several search threads.
TSAN_TESTS := ^(HashThreads|PerftRoot|PerftTableThreads|SearchThreads|SearchClock|UciGo|UciDiagnostics|SyzygyThreads)\.
test-tsan:
	$(CMAKE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_WERROR=ON -DBRINDLE_TSAN=ON -DBRINDLE_BENCH=OFF -DBRINDLE_EGBB_LIB=OFF -DBRINDLE_SYZYGY=ON
	$(CMAKE) --build build/tsan -j$(JOBS) --target brindle_tests
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j$(JOBS) --output-on-failure -R '$(TSAN_TESTS)'

# The libFuzzer targets of tests/fuzz, built with clang (address and undefined-behaviour
# sanitizers on). test-fuzz runs each once over its seed corpus; fuzz mutates for FUZZ_SECONDS
# per target (all at once) and keeps what it finds in build/fuzz/findings.
FUZZ_SECONDS ?= 60
fuzz-build:
	$(CMAKE) -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_FUZZ=ON -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF -DBRINDLE_EGBB_LIB=OFF -DBRINDLE_SYZYGY=OFF
	$(CMAKE) --build build/fuzz -j$(JOBS) --target fuzzers

test-fuzz: fuzz-build
	ctest --test-dir build/fuzz -j$(JOBS) --output-on-failure

fuzz: deps fuzz-build
	./tools/fuzz.sh build/fuzz $(FUZZ_SECONDS)

# Many fast xboard games, against itself and against Fairy-Max, refereed by Stockfish: faults,
# and the engine's memory and open descriptors at the start and at the end of the run.
SOAK_GAMES ?= 20
soak: build
	python3 tools/soak.py $(RELEASE)/brindle --games $(SOAK_GAMES)

# The engine's own benchmark: its node counts are the search's fingerprint, its speed our measure;
# stockfish's single-thread bench gives the scale (the ratio line at the end; its nodes are not
# ours). The end of input, not a quit (which would stop it), ends the run once the benchmark is done.
bench: build
	@out=$$(cd $(RELEASE) && echo bench | ./brindle 2>/dev/null | tr '\r' '\n' | \
		sed -n '/^Benchmark finished/,/^Hash table hit rate/p'); \
	echo "$$out"; \
	if [ -x /usr/games/stockfish ]; then \
		echo "stockfish, 1 thread, depth 13:"; \
		sf=$$(/usr/games/stockfish bench 16 1 13 default depth 2>&1 | grep -E '^(Total time|Nodes searched|Nodes/second)'); \
		echo "$$sf"; \
		ours=$$(echo "$$out" | sed -n 's/^Total nodes per second: *//p'); \
		theirs=$$(echo "$$sf" | sed -n 's/^Nodes\/second *: *//p'); \
		[ -n "$$ours" ] && [ -n "$$theirs" ] && awk -v a="$$ours" -v b="$$theirs" \
			'BEGIN { printf "nodes per second, brindle / stockfish: %.2fx (the two count nodes differently)\n", a / b }'; \
	else echo "stockfish not installed (apt-get install stockfish)"; fi

# Bench speed of the tree at BENCH_OLD (a commit, default main) against this tree's Release
# build: interleaved runs on one pinned CPU (BENCH_CPU), BENCH_ROUNDS rounds, for each table size
# of BENCH_MB; medians, ratios, and a check that both searched the same nodes.
BENCH_OLD ?= main
BENCH_CPU ?= 2
BENCH_MB ?= 48 16 1024
bench-ab: build
	rm -rf build/bench-old && mkdir -p build/bench-old/src
	git archive $(BENCH_OLD) | tar -x -C build/bench-old/src
	$(CMAKE) -S build/bench-old/src -B build/bench-old/build -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF >/dev/null
	$(CMAKE) --build build/bench-old/build -j$(JOBS) --target brindle
	./tools/bench-ab.sh build/bench-old/build/brindle $(RELEASE)/brindle $(BENCH_ROUNDS) $(BENCH_CPU) $(BENCH_MB)

# Perft speed against Stockfish: our perft (1, 2, 4, 8 and all threads), a raw leaf count, nodes
# per second, from the start position (depths 6 and 7) and Kiwipete (5 and 6).
bench-perft:
	$(CMAKE) -S . -B build/bench-perft -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=ON >/dev/null
	$(CMAKE) --build build/bench-perft -j$(JOBS) --target perft_bench
	./build/bench-perft/bench/perft_bench

clean:
	rm -rf build

# Evaluations per second, with and without pawn-hash hits.
bench-eval:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=ON >/dev/null
	$(CMAKE) --build build/bench -j$(JOBS) --target eval_bench
	./build/bench/bench/eval_bench

# Delay of a ping (and of a UCI isready) answered while the engine thinks and analyzes (median and
# worst), and at rest; then the time from xboard st 1 and from UCI go movetime 1000 to the move.
bench-ping:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=ON >/dev/null
	$(CMAKE) --build build/bench -j$(JOBS) --target brindle ping_bench
	cd build/bench && ./bench/ping_bench ./brindle

# The clock with more search threads than CPUs: go wtime 1000 with 1, 4, 64 and 256 threads on
# two CPUs, the time to bestmove against the hard limit and the isready delay meanwhile.
CLOCK_ROUNDS ?= 20
bench-clock:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=ON >/dev/null
	$(CMAKE) --build build/bench -j$(JOBS) --target brindle clock_bench
	cd build/bench && ./bench/clock_bench ./brindle $(CLOCK_ROUNDS)

# Search threads: time to depth on the benchmark positions and nodes per second with 1, 2, 4 and
# 8 threads, medians over BENCH_ROUNDS rounds.
BENCH_ROUNDS ?= 5
bench-threads:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=ON >/dev/null
	$(CMAKE) --build build/bench -j$(JOBS) --target threads_bench
	@echo "nproc: $$(nproc), load average: $$(cut -d' ' -f1-3 /proc/loadavg)"
	./build/bench/bench/threads_bench --rounds $(BENCH_ROUNDS)

# PGN import speed against polyglot make-book on the largest collection in the data directory.
bench-book: build
	./tools/bench-book.sh $(RELEASE)/brindle tests/data/pgn
