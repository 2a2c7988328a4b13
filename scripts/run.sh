#!/usr/bin/env bash
# Installs the dependencies, builds and runs the main job: the engine demo, then the VST 2
# plug-in library loaded by the command-line host, which plays a generated sine through it.
# The factory pack is installed into this user's pack folder, so hosts find it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmor-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
jobs=$(nproc)
# build/ is configured exactly as scripts/test.sh configures it, so running one script
# after the other never rebuilds it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BENCHMARKS=OFF
cmake --build build -j "$jobs" --target velmor_demo velmor_vst vsthost velmor_install_factory_pack
# The benchmarks are built in a folder of their own (the compiler cache shares the
# objects with build/) so they keep building; run one with build-bench/<folder>/<target>_bench.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BENCHMARKS=ON
mapfile -t benches < <(ninja -C build-bench -t targets all | sed -n '/^cmake_/d; s/^\([A-Za-z0-9_]*_bench\): phony$/\1/p')
if [ ${#benches[@]} -gt 0 ]; then cmake --build build-bench -j "$jobs" --target "${benches[@]}"; fi
./build/tools/demo/velmor_demo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
./build/tools/vsthost/vsthost build/shell/velmor.so --sine 440 --seconds 2 --rate 48000 --out "$out/velmor-sine.wav"
