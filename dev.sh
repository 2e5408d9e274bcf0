#!/usr/bin/env bash
# Developer entry point.
#   bash dev.sh run     install what is missing, build, start the server on the demo world
#   bash dev.sh test    check the layering of src/, install what is missing, build (plain,
#                       ASan/UBSan, TSan), run every test
#   bash dev.sh bench   install what is missing, build optimised, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build pkg-config liblua5.1-0-dev libxml2-dev googletest libgtest-dev libbenchmark-dev)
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
    echo "usage: bash dev.sh run|test|bench" >&2
    exit 2
    ;;
esac
