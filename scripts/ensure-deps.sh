#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the tools need and the machine
# lacks. Safe to run again: it installs nothing when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libfftw3-dev libfmt-dev libnetcdf-dev libhdf5-dev
  python3-numpy python3-matplotlib python3-pil python3-xarray python3-netcdf4 python3-dask python3-distributed python3-pytest
  python3-gsw
  python3-build python3-setuptools python3-wheel dpkg-dev
  clang libclang-rt-14-dev valgrind time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

# Earlier versions of this script made the clone that ran it last importable by a path file and
# installed a twolayer-sweep naming it; both would shadow an installed package. Removed when they
# are the ones it wrote.
site=$(/usr/bin/python3 -c 'import sys; print("/usr/local/lib/python%d.%d/dist-packages" % sys.version_info[:2])')
if [[ -f "$site/twolayer.pth" && "$(cat "$site/twolayer.pth")" == */python ]]; then
  rm -f "$site/twolayer.pth"
fi
if [[ "$(cat /usr/local/bin/twolayer-sweep 2>/dev/null)" == $'#!/bin/sh\nexec /usr/bin/python3 -m twolayer.sweep_command "$@"' ]]; then
  rm -f /usr/local/bin/twolayer-sweep
fi
