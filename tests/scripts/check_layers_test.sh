#!/usr/bin/env bash
# The layer check fails on an include and on a link that reach up, and on a use of the
# platform's stand-ins from above the device layer, and names each.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/device" "$tree/values" "$tree/project"
echo '#include "device/CDevice.h"' >"$tree/core/low.cpp"
echo '#include "core/types.h"' >"$tree/device/ok.cpp"
echo '#include "platform/probe/yelkin_probe.h"' >"$tree/device/probe_ok.cpp"
echo '#include "platform/probe/yelkin_probe.h"' >"$tree/project/high.cpp"
printf 'add_library(core STATIC low.cpp)\n' >"$tree/core/CMakeLists.txt"
printf 'add_library(device STATIC ok.cpp)\ntarget_link_libraries(device PUBLIC core values)\n' \
  >"$tree/device/CMakeLists.txt"
printf 'add_library(values STATIC v.cpp)\ntarget_link_libraries(values PUBLIC device core)\n' \
  >"$tree/values/CMakeLists.txt"
set +e
out=$("$check" "$tree")
status=$?
set -e
echo "$out"
[ $status -eq 1 ]
[ "$(echo "$out" | wc -l)" -eq 3 ]
grep -q '^core/low.cpp: includes device/CDevice.h' <<< "$out"
grep -q '^device/CMakeLists.txt: device links values' <<< "$out"
grep -q '^project/high.cpp: includes platform/probe/yelkin_probe.h (platform is reached only through device)' <<< "$out"
