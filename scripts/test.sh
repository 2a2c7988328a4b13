#!/usr/bin/env bash
# Installs the dependencies, builds what the tests need and runs them: every test in a
# normal build, every test again under AddressSanitizer and UBSan, the thread tests under
# ThreadSanitizer, then each fuzz target for a bounded time with libFuzzer. The
# AddressSanitizer build is a clang build whose libraries carry libFuzzer's coverage hooks,
# so one tree serves its tests and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time, printed as a table at the end (also when a stage fails), so a
# slow run shows where its time went. The sanitizer trees build in the background beside
# the tests; their stages are marked so, and the total is the run's wall time.
started=$SECONDS
stage_names=()
stage_secs=()
state=$(mktemp -d "${TMPDIR:-/tmp}/velmor-test.XXXXXX")
print_stages() {
  local i name
  echo
  echo "test.sh: stage times"
  for i in "${!stage_names[@]}"; do
    printf '  %-22s %6d s\n' "${stage_names[$i]}" "${stage_secs[$i]}"
  done
  for name in asan-configure asan-build tsan-configure tsan-build; do
    [ -f "$state/$name.secs" ] && printf '  %-22s %6d s  (background, beside the tests)\n' "$name" "$(cat "$state/$name.secs")"
  done
  printf '  %-22s %6d s\n' total "$((SECONDS - started))"
}
desktops=
background=
finish() {
  print_stages
  if [ -n "$background" ]; then
    kill -- "-$background" 2>/dev/null || true
    wait "$background" 2>/dev/null || true
  fi
  if [ -n "$desktops" ]; then
    bash scripts/desktop-pool.sh stop "$desktops"
    rm -rf "$desktops"
  fi
  rm -rf "$state"
}
trap finish EXIT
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

# ctest starts the tests it knows to be slow first, so that none of them starts last and
# holds the run up while the other cores idle. It learns their times on a tree's first
# run; until then it starts from the times of an earlier run (scripts/test-costs.txt:
# name, runs, seconds; a test not named there counts as fast).
seed_costs() {
  local known=$1/Testing/Temporary/CTestCostData.txt
  if [ ! -f "$known" ]; then
    mkdir -p "$(dirname "$known")"
    cp scripts/test-costs.txt "$known"
  fi
}

# Each tree's tests write their screenshots and scratch files (gtest's TempDir()) in a
# folder of the tree's own, emptied at the start and kept for a look afterwards. In the
# shared /tmp a file of the same name left by another user, or written by a run beside
# this one, refused them.
test_tmp() {
  rm -rf "$1/Testing/tmp"
  mkdir -p "$1/Testing/tmp"
  echo "$PWD/$1/Testing/tmp"
}

# The effect sweeps create thousands of effects, each allocating and zeroing delay lines
# of megabytes. glibc hands blocks that large back to the system when they are freed, so
# every new line faulted its pages in again (nine tenths of those tests' time, more under
# load). The normal build's tests keep freed memory for reuse instead; the sanitizer
# builds have allocators of their own.
keep_memory=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296
# The normal build's tests, with or without the sanitizer trees after them.
normal_tests() {
  TEST_TMPDIR=$(test_tmp build) GLIBC_TUNABLES=$keep_memory stage tests run_ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
}

# Benchmarks are not part of the tests: scripts/bench.sh builds them.
config=(-G Ninja -DVELMOR_BENCHMARKS=OFF)

stage configure cmake -S . -B build "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage build cmake --build build -j "$jobs"
seed_costs build
if [ "${VELMOR_SKIP_SANITIZERS:-0}" = "1" ]; then
  normal_tests
  exit 0
fi
if ! command -v clang++ >/dev/null; then
  echo "test.sh: clang++ is missing (scripts/install-deps.sh installs it); the sanitizer and fuzz build needs it" >&2
  exit 1
fi

# Every test under the sanitizers, and the fuzz targets, in one clang tree: the libraries,
# JUCE included, carry libFuzzer's coverage hooks (inert in the test programs, which link
# no fuzzer; the signal folders' only their branch counters) and AddressSanitizer. JUCE compiles with the flags of its release mode
# (-O1 here). The checks of the committed tree (label "tree": layers, generators) run in
# the normal build only. Line tables are all a sanitizer report needs, and much cheaper
# to build than full debug data.
asan_config=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ_COVERAGE=ON
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
# Every library of ours under ThreadSanitizer; only the thread tests are built and run.
tsan_config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TSAN=ON)

# The normal tests leave cores idle while they wait on processes, windows and devices;
# the two sanitizer trees build meanwhile, one after the other and at the lowest
# priority, so the tests' deadlines see no more load than their own. Each step's output
# goes to a log, printed when the tree is needed.
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@" >"$state/$name.log" 2>&1 || return 1
  echo $((SECONDS - start)) >"$state/$name.secs"
}
build_trees() {
  renice -n 19 -p $BASHPID >/dev/null 2>&1 || true
  local tree
  for tree in asan tsan; do
    local flags=() target=()
    case $tree in
      asan) flags=("${asan_config[@]}") ;;
      tsan) flags=("${tsan_config[@]}") target=(--target velmor_thread_tests) ;;
    esac
    if timed "$tree-configure" cmake -S . -B "build-$tree" "${config[@]}" "${flags[@]}" &&
      timed "$tree-build" cmake --build "build-$tree" -j "$jobs" "${target[@]}"; then
      touch "$state/$tree.built"
    else
      touch "$state/$tree.failed"
    fi
  done
}
# Waits for a tree of the background builds and shows its logs; fails if it did not build.
await_tree() {
  local tree=$1 log
  while [ ! -e "$state/$tree.built" ] && [ ! -e "$state/$tree.failed" ]; do
    sleep 2
  done
  if [ -e "$state/$tree.built" ]; then
    tail -n 2 "$state/$tree-build.log"
    return 0
  fi
  for log in "$state/$tree-configure.log" "$state/$tree-build.log"; do
    if [ -f "$log" ]; then tail -n 200 "$log"; fi
  done
  echo "test.sh: the $tree tree did not build" >&2
  return 1
}
set -m
build_trees </dev/null &
background=$!
set +m

normal_tests

stage asan-wait await_tree asan
seed_costs build-asan
TEST_TMPDIR=$(test_tmp build-asan) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan_toolkit.supp:print_suppressions=0 \
  stage asan-tests run_ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE 'fuzz|tree'

stage tsan-wait await_tree tsan
TEST_TMPDIR=$(test_tmp build-tsan) stage tsan-tests run_ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  stage fuzz-tests ctest --test-dir build-asan --output-on-failure -j "$jobs" -L fuzz
