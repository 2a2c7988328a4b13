#!/usr/bin/env bash
# Installs the dependencies, builds and runs the main job: the engine demo, then the VST 2
# plug-in library loaded by the command-line host, which plays a generated sine through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmor-ccache}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target velmor_demo velmor_vst vsthost
./build/tools/demo/velmor_demo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
./build/tools/vsthost/vsthost build/shell/velmor.so --sine 440 --seconds 2 --rate 48000 --out "$out/velmor-sine.wav"
