#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the tools need and the machine
# lacks. Safe to run again: it installs nothing when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libfftw3-dev libfmt-dev libnetcdf-dev libhdf5-dev
  python3-numpy python3-matplotlib python3-pil python3-xarray python3-netcdf4 python3-dask python3-distributed python3-pytest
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

# The Python package of the repository (python/twolayer) for Debian's /usr/bin/python3: a path file
# in its site folder for local packages, and the twolayer-sweep command. Rewritten only when the
# repository has moved.
site=$(/usr/bin/python3 -c 'import sys; print("/usr/local/lib/python%d.%d/dist-packages" % sys.version_info[:2])')
repo=$(cd "$(dirname "$0")/.." && pwd)
if [[ "$(cat "$site/twolayer.pth" 2>/dev/null)" != "$repo/python" ]]; then
  mkdir -p "$site"
  echo "$repo/python" > "$site/twolayer.pth"
  printf '#!/bin/sh\nexec /usr/bin/python3 -m twolayer.sweep_command "$@"\n' > /usr/local/bin/twolayer-sweep
  chmod 755 /usr/local/bin/twolayer-sweep
fi
