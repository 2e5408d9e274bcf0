#!/usr/bin/env bash
# Developer entry point.
#   bash dev.sh run     install what is missing, build, start the server on the demo world
#   bash dev.sh test    check the layering of src/, install what is missing, build (plain,
#                       ASan/UBSan, TSan, fuzz targets), run every test and every fuzz target
#                       for a short fixed number of runs
#   bash dev.sh fuzz [SECONDS]  install what is missing, build the fuzz targets, run each one for
#                       SECONDS (default 600), FUZZ_JOBS (default: the cores) at a time; the
#                       inputs that show a fault land in build-fuzz/findings
#   bash dev.sh bench   install what is missing, build optimised, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build pkg-config liblua5.1-0-dev libxml2-dev googletest libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev)
JOBS=$(nproc)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

# build DIR [cmake options...]; TARGET, when set, limits the build to that target
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS" ${TARGET:+--target "$TARGET"}
}

# The fuzz targets, built with clang's libFuzzer and the sanitizers.
build_fuzz() {
    build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DWARNINGS_AS_ERRORS=ON
}

# fuzz_one TARGET LIBFUZZER-OPTIONS...: the target on its corpus; a fault leaves the input that
# shows it in build-fuzz/findings with the target's output beside it.
fuzz_one() {
    local target=$1 name log
    shift
    name=$(basename "$target")
    log=build-fuzz/findings/$name.log
    if "$target" "$@" -artifact_prefix="build-fuzz/findings/$name-" "build-fuzz/corpus/$name" >"$log" 2>&1; then
        echo "fuzz $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
        rm "$log"
    else
        echo "fuzz $name: FAULT, see $log"
        return 1
    fi
}
export -f fuzz_one

# fuzz_all LIBFUZZER-OPTIONS...: every target on a fresh copy of its seeds, FUZZ_JOBS at a time.
fuzz_all() {
    bash tests/fuzz/seeds.sh build-fuzz/corpus build-fuzz/tools
    rm -rf build-fuzz/findings
    mkdir -p build-fuzz/findings
    printf '%s\n' build-fuzz/tests/fuzz/*Fuzz | xargs -P "${FUZZ_JOBS:-$JOBS}" -I{} bash -c 'fuzz_one "$@"' _ {} "$@"
}

# The options of every fuzz run: inputs as long as the largest frame and a bit, a hang or a
# runaway allocation counted as a fault.
FUZZ_OPTIONS=(-max_len=20000 -timeout=20 -rss_limit_mb=2048 -print_final_stats=0)

case "${1:-}" in
run)
    install_packages
    TARGET=vkserv build build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF
    cd data
    exec ../build-run/src/vkserv "${@:2}"
    ;;
test)
    bash tools/checklayers.sh
    install_packages
    build build -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON
    ctest --test-dir build -j "$JOBS" --output-on-failure
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DWARNINGS_AS_ERRORS=ON -DSANITIZE=address -DBUILD_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan -j "$JOBS" --output-on-failure
    build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON -DSANITIZE=thread -DBUILD_BENCHMARKS=OFF
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$JOBS" --output-on-failure -R 'Concurrency'
    build_fuzz
    # A fixed seed and number of runs: the same inputs every time, so the verdict repeats.
    fuzz_all "${FUZZ_OPTIONS[@]}" -seed=1 -runs=20000
    ;;
fuzz)
    install_packages
    build_fuzz
    fuzz_all "${FUZZ_OPTIONS[@]}" -max_total_time="${2:-600}"
    ;;
bench)
    install_packages
    build build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
    for b in build-bench/bench/*Bench; do
        echo "== $b"
        "$b" "${@:2}"
    done
    ;;
*)
    echo "usage: bash dev.sh run|test|fuzz [seconds]|bench" >&2
    exit 2
    ;;
esac
