# Shared set-up of scripts/run and scripts/test: packages, ccache, configure and build.
# shellcheck shell=bash

TAVIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Build tools and libraries, then the test oracles.
TAVIO_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev librapidxml-dev libiberty-dev libunicorn-dev libcapstone-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils-arm-none-eabi gdb-multiarch qemu-system-arm xz-utils python3 llvm-14 libxml2-utils
  clang-format-14 xvfb xauth nodejs
  fonts-dejavu-core fonts-noto-mono fonts-liberation2
)

tavio_install_packages() {
  local missing=() pkg
  for pkg in "${TAVIO_PACKAGES[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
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

# tavio_jobs <MB one job may take>: how many jobs run at once, one per core but no more than the
# memory available now holds, so that a machine short of memory runs slower instead of thrashing.
tavio_jobs() {
  local cores avail_kb
  cores=$(nproc)
  avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  local jobs=$cores
  if [ -n "$avail_kb" ]; then
    jobs=$((avail_kb / 1024 / $1))
    [ "$jobs" -gt "$cores" ] && jobs=$cores
    [ "$jobs" -lt 1 ] && jobs=1
  fi
  echo "$jobs"
}

# tavio_build <folder under build/> <cmake options...>: configures and builds everything.
tavio_build() {
  tavio_configure "$@"
  # An optimised or sanitised batch of sources takes up to about 1.5 GB to compile.
  cmake --build "$TAVIO_ROOT/build/$1" -j "$(tavio_jobs 1536)"
}

# The release configuration: what scripts/run starts and CI builds, with the same options.
tavio_build_release() {
  tavio_build release -DCMAKE_BUILD_TYPE=Release -DTAVIO_TESTS=OFF -DTAVIO_BENCH=ON -DTAVIO_UNITY=ON
}

# Starts the release application once on a virtual display with the demo project and quits it
# as soon as its main window has finished initialising; fails on a crash, a hang or an error
# line ("[E]") in its log. Until the graphical application is built there is nothing to start.
tavio_check_app_start() {
  local app="$TAVIO_ROOT/build/release/app/tavio"
  if [ ! -x "$app" ]; then
    echo "No graphical application is built yet: the start-up check has nothing to start."
    return 0
  fi
  local log status
  log=$(mktemp)
  set +e
  TAVIO_QUIT_WHEN_READY=1 timeout 120 xvfb-run -a "$app" >"$log" 2>&1
  status=$?
  set -e
  if [ $status -ne 0 ] || grep -q '^\[E\]' "$log"; then
    cat "$log"
    echo "The application did not start and quit cleanly (status $status)."
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  echo "The application started and quit cleanly."
}
