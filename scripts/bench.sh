#!/usr/bin/env bash
# Builds every benchmark program in build-bench/ (the compiler cache shares its objects with
# build/), after installing the dependencies; run one with build-bench/<folder>/<target>_bench.
# Pass benchmark targets to build only those (e.g. vsthost_peer_bench velmor_model_bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BENCHMARKS=ON
if [ $# -gt 0 ]; then
  benches=("$@")
else
  mapfile -t benches < <(ninja -C build-bench -t targets all | sed -n '/^cmake_/d; s/^\([A-Za-z0-9_]*_bench\): phony$/\1/p')
fi
cmake --build build-bench -j "$(nproc)" --target "${benches[@]}"
