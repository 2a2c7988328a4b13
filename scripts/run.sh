#!/usr/bin/env bash
# Installs the dependencies, builds and runs the main job: the engine demo, then the VST 2
# plug-in library loaded by the command-line host, which plays a generated sine through it.
# The factory pack is installed into this user's pack folder, so hosts find it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
jobs=$(nproc)
# build/ is configured exactly as scripts/test.sh configures it, so running one script
# after the other never rebuilds it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BENCHMARKS=OFF
cmake --build build -j "$jobs" --target velmor_demo velmor_vst vsthost velmor_install_factory_pack
./build/tools/demo/velmor_demo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
./build/tools/vsthost/vsthost build/shell/velmor.so --sine 440 --seconds 2 --rate 48000 --out "$out/velmor-sine.wav"
