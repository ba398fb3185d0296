#!/bin/sh
# Installs what is needed, builds everything under AddressSanitizer and UBSan
# with warnings as errors, runs every test (with the layer check, the check of
# the generated files and their own tests; a missing peer tool fails its tests),
# runs each fuzz target briefly on the corpus, and prints the benchmark tables.
# Exits non-zero when anything fails.
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh
JOBS=$(nproc)

# Each phase prints how long it took, so a slow run shows where its time went.
PHASE_START=$(date +%s)
RUN_START=$PHASE_START
phase_done() {
    now=$(date +%s)
    echo "test.sh: $1 took $((now - PHASE_START)) s (run so far $((now - RUN_START)) s)"
    PHASE_START=$now
}

# Ninja schedules the whole build as one graph (a target's objects compile
# while the libraries under it still link) and starts quicker than Make; a
# build folder made earlier keeps the generator it was made with.
generator_for() {
    if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        echo "-G Ninja"
    fi
}

# The tests check the engines against real archives made by other tools, kept
# in the shared corpus beside the checkout.
CORPUS=${MV_CORPUS_DIR:-../shared/corpus}
if [ ! -f "$CORPUS/MANIFEST.tsv" ]; then
    echo "test.sh: the real-archive corpus is missing: $CORPUS/MANIFEST.tsv was not found." >&2
    echo "test.sh: put the shared folder (corpus and design notes) at ../shared beside this checkout, or set MV_CORPUS_DIR." >&2
    exit 1
fi
export MV_CORPUS_DIR="$(cd "$CORPUS" && pwd)"

# The compiler cache (in the package list) makes repeated runs quick in this
# checkout: paths below the checkout are hashed relative to it, so a fresh clone
# elsewhere is served the files compiled one by one too (not the batched units,
# whose generated files name the checkout's path).
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
fi
cmake -S . -B build $(generator_for build) -DMV_SANITIZE=ON -DMV_WERROR=ON -DMV_TEST_SHARDS=ON -DMV_UNITY_TESTS=ON -DMV_UNITY_LAYERS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo $LAUNCHER >/dev/null
mkdir -p build/logs
rm -f build/logs/*-build.status

# The optimised engines of the quick benchmark and the fuzz build are built
# beside the sanitizer build and the tests, at the lowest priority (nice 19):
# they take only the time the cores would otherwise spend idle (the build's
# last links, the tests' waits on the programs and peer tools they start), so
# neither the build nor the desktop tests, which drive real windows and
# timers, are slowed by them. Each writes its log and its exit status.
# Each runs in a session of its own (setsid), so that a failed or interrupted
# run stops it with all its compilers. Where the kernel groups a session's
# processes for scheduling (autogroup), the group as a whole gets the lowest
# priority too: a process's nice value alone counts only inside its group.
side_build() {
    setsid sh -c '
        echo 19 2>/dev/null >/proc/self/autogroup || true
        start=$(date +%s)
        if nice -n 19 sh -c "$1" </dev/null >"build/logs/$0-build.log" 2>&1; then status=0; else status=1; fi
        echo "$status $(($(date +%s) - start))" >"build/logs/$0-build.status"' "$1" "$2" &
    SIDE_BUILDS="$SIDE_BUILDS $!"
}
SIDE_BUILDS=""
stop_side_builds() {
    for pid in $SIDE_BUILDS; do
        kill -- "-$pid" 2>/dev/null || true
    done
}
trap stop_side_builds EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The fuzz build has a folder of its own: it starts at once.
side_build fuzz "CC=clang CXX=clang++ cmake -S . -B build/fuzz $(generator_for build/fuzz) -DMV_FUZZ=ON -DMV_WERROR=ON -DMV_UNITY_LAYERS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo $LAUNCHER && cmake --build build/fuzz -j $JOBS"

cmake --build build -j "$JOBS"
phase_done "the sanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The benchmark shares the sanitizer build's folder, so it starts once that
# build is done; it builds only its own targets (the benchmark is left out of
# a build that found no peer libraries).
if grep -q '^MV_BENCH_PROGRAM:INTERNAL=ON$' build/CMakeCache.txt; then
    side_build bench "cmake --build build -j $JOBS --target mvbench"
fi

TESTS=0
(cd build && ctest -j "$JOBS" --output-on-failure --timeout 900) || TESTS=$?
phase_done "the tests"
[ "$TESTS" -eq 0 ] || exit 1

# What is left of the benchmark and fuzz builds now has the cores to itself.
for pid in $SIDE_BUILDS; do
    wait "$pid" || true
done
SIDE_BUILDS=""
phase_done "the rest of the benchmark and fuzz builds"
for name in bench fuzz; do
    [ -f "build/logs/$name-build.status" ] || continue
    read -r status seconds <"build/logs/$name-build.status"
    echo "test.sh: the $name build took $seconds s beside the others"
    if [ "$status" -ne 0 ]; then
        echo "test.sh: the $name build failed:" >&2
        tail -60 "build/logs/$name-build.log" >&2
        exit 1
    fi
done

# Fuzz targets: a short fixed run each, seeded with the real-archive corpus.
SEEDS=build/fuzz/seeds
rm -rf "$SEEDS" && mkdir -p "$SEEDS"
if [ -d "$MV_CORPUS_DIR" ]; then
    find "$MV_CORPUS_DIR" -type f ! -name '*.tsv' ! -name '*.md' -exec cp {} "$SEEDS"/ \;
fi
[ -d tests/fixtures ] && find tests/fixtures -type f ! -name '*.md' -exec cp {} "$SEEDS"/ \; || true
FUZZ_TIME=${MV_FUZZ_SECONDS:-10}
# The targets run side by side, one per core; a failing one prints its log.
ls build/fuzz/fuzz/fuzz_* 2>/dev/null | FUZZ_TIME=$FUZZ_TIME SEEDS=$SEEDS xargs -r -P "$JOBS" -I{} sh -c '
    name=$(basename "$1")
    mkdir -p "build/fuzz/work/$name"
    if "$1" -max_total_time="$FUZZ_TIME" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=0 -artifact_prefix="build/fuzz/$name-" "build/fuzz/work/$name" "$SEEDS" >"build/fuzz/$name.log" 2>&1; then
        echo "== $name: clean (${FUZZ_TIME}s)"
    else
        echo "== $name: FAILED"; tail -60 "build/fuzz/$name.log"; exit 255
    fi' _ {}
phase_done "the fuzz runs"

# Benchmarks: optimised build, printed for information.
if [ -x build/bench/mvbench ]; then
    build/bench/mvbench --quick
fi
phase_done "the quick benchmark"
echo "all tests passed"
