#!/usr/bin/env bash
# Installs the dependencies, builds and runs the main job: the engine demo, then the VST 2
# plug-in library loaded by the command-line host, which plays a generated sine through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmor-ccache}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BENCHMARKS=ON
cmake --build build -j "$(nproc)" --target velmor_demo velmor_vst vsthost
# The benchmarks are built here (the test command leaves them out) so they keep building;
# run one with build/<folder>/<target>_bench.
mapfile -t benches < <(ninja -C build -t targets all | sed -n '/^cmake_/d; s/^\([A-Za-z0-9_]*_bench\): phony$/\1/p')
if [ ${#benches[@]} -gt 0 ]; then cmake --build build -j "$(nproc)" --target "${benches[@]}"; fi
./build/tools/demo/velmor_demo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
./build/tools/vsthost/vsthost build/shell/velmor.so --sine 440 --seconds 2 --rate 48000 --out "$out/velmor-sine.wav"
