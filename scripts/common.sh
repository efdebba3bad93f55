# Shared set-up of scripts/run and scripts/test: packages, ccache, configure and build.
# shellcheck shell=bash

TAVIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Build tools and libraries, then the test oracles.
TAVIO_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev librapidxml-dev libiberty-dev libunicorn-dev libcapstone-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils-arm-none-eabi gdb-multiarch qemu-system-arm xz-utils python3 llvm-14 libxml2-utils
  clang-format-14
)

tavio_install_packages() {
  local missing=() pkg
  for pkg in "${TAVIO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# tavio_configure <folder under build/> <cmake options...>
tavio_configure() {
  local dir="$TAVIO_ROOT/build/$1"
  shift
  export CCACHE_BASEDIR="$TAVIO_ROOT"
  export CCACHE_NOHASHDIR=true
  export CCACHE_COMPILERCHECK=content
  cmake -S "$TAVIO_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}

# tavio_build <folder under build/> <cmake options...>: configures and builds everything.
tavio_build() {
  tavio_configure "$@"
  cmake --build "$TAVIO_ROOT/build/$1"
}
