#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Idempotent:
# when everything is present it changes nothing and does not touch the network.
set -euo pipefail

packages=(
  # build and test tools
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  lld  # links the test programs several times faster than the default linker
  # libraries of the deliverables
  juce-modules-source libcurl4-openssl-dev libssl-dev libsqlite3-dev libexpat1-dev
  libpng-dev zlib1g-dev libfreetype-dev libasound2-dev
  libwxgtk3.2-dev libgtk-3-dev portaudio19-dev
  # measurements in tests and the editor's test display
  python3 python3-numpy python3-scipy xvfb xauth fonts-dejavu-core sox
  openssl  # test certificate authorities of the HTTPS tests
  libx11-dev libxtst-dev fonts-dejavu-extra
  fonts-open-sans  # source of the dialog theme's embedded typefaces (tools/gen_theme_fonts)
  # third-party VST 2 plug-ins and a headless VST 2 host for the integration tests
  lsp-plugins-vst dragonfly-reverb-vst ardour  # ardour ships ardour7-lua
  # a paced audio device without a sound card for the standalone's stream tests
  jackd2
  # a window manager that frames the standalone's windows in the placement tests
  openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks whether to raise the real-time limits; the tests run it without them.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
