#!/usr/bin/env bash
# The layer check refuses, in a debug window, a use of CCallStack::, a call that sets the local
# scope, a call that finds another window folder's window, and a window that pumps the device's
# streams (a read request or a read completion of its own: trace, power or data sampling, also in
# a window folder's non-window object), and names each; the CCallFrame type, a window's own
# folder, the view and the stores' readers stay allowed.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/gui/windows/locals" "$tree/gui/windows/source" "$tree/gui/windows/timeline"
printf 'class CSourceWindow : public CWindow {\n};\n' >"$tree/gui/windows/source/CSourceWindow.h"
printf 'class CLocalsWindow : public CWindow {\n};\n' >"$tree/gui/windows/locals/CLocalsWindow.h"
cat >"$tree/gui/windows/locals/CLocalsWindow.cpp" <<'SRC'
#include "device/CCallStack.h" // CCallFrame
const CCallFrame& f = CViewData::GetInstance()->GetFrame(0);
CLocalsWindow* p = CLocalsWindow::GetInstance();
// CCallStack::GetInstance() in a comment is no call
I32 n = CCallStack::GetInstance()->GetNumFrames();
void f() { ELF_SetLocalScope(PC); }
CSourceWindow* s = CSourceWindow::GetIfCreated();
void g() { pDevice->ReadSimpleInstTraceAsync(true); }
void CLocalsWindow::OnDeviceReadInstTraceDone(U32 n, I32 r, I32, I32, U64* p, void*, I32) {}
U64 n = ITRACE_GetNumInsts(); // the store is read, not pumped
void h() { pDevice->ReadPowerTraceAsync(10000, false); }
U64 m = POWER_NumStored(&POWER_GetStore()->RawSamples) + DSAMPLE_GetCount(); // read, not pumped
SRC
cat >"$tree/gui/windows/timeline/CDataSampler.cpp" <<'SRC'
void CDataSampler::OnReadTimerTimeout() { pDevice->ReadHSSAsync(); }
void CDataSampler::OnDeviceReadHSSDone(U32 Cnt, I32 NumRead, U8* paData) {}
SRC
set +e
out=$("$check" "$tree")
status=$?
set -e
echo "$out"
[ $status -eq 1 ]
[ "$(echo "$out" | wc -l)" -eq 8 ]
grep -q '^gui/windows/locals/CLocalsWindow.cpp:5: uses CCallStack::' <<< "$out"
grep -q '^gui/windows/locals/CLocalsWindow.cpp:6: sets the local scope' <<< "$out"
grep -q '^gui/windows/locals/CLocalsWindow.cpp:7: calls CSourceWindow::GetIfCreated' <<< "$out"
grep -q '^gui/windows/locals/CLocalsWindow.cpp:8: pumps the device (ReadSimpleInstTraceAsync' <<< "$out"
grep -q '^gui/windows/locals/CLocalsWindow.cpp:9: pumps the device (OnDeviceReadInstTraceDone' <<< "$out"
grep -q '^gui/windows/locals/CLocalsWindow.cpp:11: pumps the device (ReadPowerTraceAsync' <<< "$out"
grep -q '^gui/windows/timeline/CDataSampler.cpp:1: pumps the device (ReadHSSAsync' <<< "$out"
grep -q '^gui/windows/timeline/CDataSampler.cpp:2: pumps the device (OnDeviceReadHSSDone' <<< "$out"
