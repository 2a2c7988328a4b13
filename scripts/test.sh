#!/usr/bin/env bash
# Installs the dependencies, builds what the tests need and runs them: every test in a
# normal build, every test again under AddressSanitizer and UBSan, the thread tests under
# ThreadSanitizer, then each fuzz target for a bounded time with libFuzzer in a clang
# build whose libraries carry coverage hooks.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time, printed as a table at the end (also when a stage fails), so a
# slow run shows where its time went.
stage_names=()
stage_secs=()
print_stages() {
  local i total=0
  [ ${#stage_names[@]} -gt 0 ] || return 0
  echo
  echo "test.sh: stage times"
  for i in "${!stage_names[@]}"; do
    printf '  %-22s %6d s\n' "${stage_names[$i]}" "${stage_secs[$i]}"
    total=$((total + stage_secs[i]))
  done
  printf '  %-22s %6d s\n' total "$total"
}
desktops=
stop_desktops() {
  if [ -n "$desktops" ]; then
    bash scripts/desktop-pool.sh stop "$desktops"
    rm -rf "$desktops"
  fi
}
trap 'print_stages; stop_desktops' EXIT
stage() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  stage_names+=("$name")
  stage_secs+=($((SECONDS - start)))
  return $rc
}

stage install bash scripts/install-deps.sh

jobs=$(nproc)
# Tests that need a display (clipboard, editor windows) get a private X server.
# install-deps.sh installs Xvfb, so a missing xvfb-run is a broken set-up, not a reason
# to let the window tests skip. The tests that depend on the pointer or the keyboard focus
# each get an X server of their own from a pool (scripts/desktop-pool.sh), one per job.
run_ctest() {
  if ! command -v xvfb-run >/dev/null; then
    echo "test.sh: xvfb-run is missing (package xvfb, installed by scripts/install-deps.sh)" >&2
    return 1
  fi
  if [ -z "$desktops" ]; then
    desktops=$(mktemp -d "${TMPDIR:-/tmp}/velmor-desktops.XXXXXX")
    bash scripts/desktop-pool.sh start "$desktops" "$jobs"
  fi
  VELMOR_DESKTOP_POOL=$desktops xvfb-run -a ctest --resource-spec-file "$desktops/resources.json" "$@"
}

source scripts/build-env.sh

# Benchmarks are not part of the tests: scripts/bench.sh builds them.
config=(-G Ninja -DVELMOR_BENCHMARKS=OFF)

stage configure cmake -S . -B build "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage build cmake --build build -j "$jobs"
stage tests run_ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ "${VELMOR_SKIP_SANITIZERS:-0}" != "1" ]; then
  # Our own code under the sanitizers; JUCE is compiled as in the build above, so the
  # compiler cache compiles it once for both. The fuzz targets are built and run in the
  # fuzz build below, and the checks of the committed tree (label "tree": layers,
  # generators) ran above: neither is built or run here.
  # Line tables are all a sanitizer report needs, and much cheaper to build than full debug data.
  stage asan-configure cmake -S . -B build-asan "${config[@]}" -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DVELMOR_FUZZ_TARGETS=OFF
  stage asan-build cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan_toolkit.supp:print_suppressions=0 \
    stage asan-tests run_ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE 'fuzz|tree'

  # Every library of ours under ThreadSanitizer; only the thread tests are built and run.
  stage tsan-configure cmake -S . -B build-tsan "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TSAN=ON
  stage tsan-build cmake --build build-tsan -j "$jobs" --target velmor_thread_tests
  stage tsan-tests run_ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads

  # Only the fuzz targets and the libraries they attack, JUCE included, all instrumented.
  if command -v clang++ >/dev/null; then
    stage fuzz-configure cmake -S . -B build-fuzz "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ_COVERAGE=ON -DVELMOR_INSTALL_FACTORY_PACK=OFF \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    stage fuzz-build cmake --build build-fuzz -j "$jobs" --target velmor_fuzz_targets
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      stage fuzz-tests ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
  else
    echo "test.sh: clang++ is missing (scripts/install-deps.sh installs it); no coverage fuzzing" >&2
    exit 1
  fi
fi
