#!/usr/bin/env bash
# Installs the dependencies, builds what the tests need and runs them: every test in a
# normal build, every test again under AddressSanitizer and UBSan, the thread tests under
# ThreadSanitizer, then each fuzz target for a bounded time with libFuzzer in a clang
# build whose libraries carry coverage hooks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# Tests that need a display (clipboard, editor windows) get a private X server.
run_ctest() {
  if command -v xvfb-run >/dev/null; then xvfb-run -a ctest "$@"; else ctest "$@"; fi
}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmor-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths relative to the checkout, so a fresh clone in another folder hits the same cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

# Benchmarks are not part of the tests: scripts/run.sh builds them.
config=(-G Ninja -DVELMOR_BENCHMARKS=OFF)

cmake -S . -B build "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
run_ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ "${VELMOR_SKIP_SANITIZERS:-0}" != "1" ]; then
  # Our own code under the sanitizers; JUCE is compiled as in the build above, so the
  # compiler cache compiles it once for both. The fuzz targets are built and run in the
  # fuzz build below, and the checks of the committed tree (label "tree": layers,
  # generators) ran above: neither is built or run here.
  # Line tables are all a sanitizer report needs, and much cheaper to build than full debug data.
  cmake -S . -B build-asan "${config[@]}" -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DVELMOR_FUZZ_TARGETS=OFF
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan_toolkit.supp:print_suppressions=0 \
    run_ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE 'fuzz|tree'

  # Every library of ours under ThreadSanitizer; only the thread tests are built and run.
  cmake -S . -B build-tsan "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TSAN=ON
  cmake --build build-tsan -j "$jobs" --target velmor_thread_tests
  run_ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads

  # Only the fuzz targets and the libraries they attack, JUCE included, all instrumented.
  if command -v clang++ >/dev/null; then
    cmake -S . -B build-fuzz "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ_COVERAGE=ON -DVELMOR_INSTALL_FACTORY_PACK=OFF
    cmake --build build-fuzz -j "$jobs" --target velmor_fuzz_targets
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
  else
    echo "test.sh: clang++ is missing (scripts/install-deps.sh installs it); no coverage fuzzing" >&2
    exit 1
  fi
fi
