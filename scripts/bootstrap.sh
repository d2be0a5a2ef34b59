#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages. Idempotent: when all is
# present it only checks, in well under a second.
set -euo pipefail

packages=(
  cmake ninja-build g++ make python3 python3-pefile
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
  clang libclang-rt-14-dev clang-format valgrind llvm
  xvfb xauth imagemagick
  sigrok-cli python3-pil fonts-dejavu-core
  pciutils
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ "$need_i386" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  echo "bootstrap: all dependencies present"
  exit 0
fi

if [ "$need_i386" -eq 1 ]; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "bootstrap: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "bootstrap: done"
