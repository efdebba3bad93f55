// TIMELINE_ (pane sources): what the timeline window's three panes read. The sample-access
// operations of the data and power panes, the alignment of the three panes on the common time
// axis (which also sets the offsets the sampling windows add to their sample times), the
// panes' data-range providers, and the split addresses of the call-level reconstruction taken
// from the user's context-switch symbols or from the RTOS awareness plug-in.
//
// The plug-in layer sits above this one: it installs the two plug-in sources below. Times are
// signed picoseconds. GUI thread only.
#pragma once

#include <QList>

#include "gui/windows/timeline/timeline.h"

struct GRAPH_SOURCE;

enum : U32 {
  TIMELINE_SWITCH_INFO_SIZE = 80, // bytes of the native plug-in's context-switch block
  // Addresses that fit in the block behind its U32 count.
  TIMELINE_SWITCH_INFO_MAX = (TIMELINE_SWITCH_INFO_SIZE - 4) / 4,
};

// ---- Sample sources ----

// The operations of the power pane over the power sample store (no display format); the data
// pane's are the data sampling set-up model's.
const GRAPH_SOURCE* TIMELINE_GetPowerPaneSource();
// Gives the graph table both sources and the power sampling window its after-block hook
// (TIMELINE_UpdatePaneOffsets); the window's construction calls it once.
void TIMELINE_InstallPaneSources();

// ---- Pane alignment and data ranges ----

// The time span the code pane covers, from the instruction-trace store.
I64 TIMELINE_GetCodeSpan();
// Places the panes: sets SampledDataEnd, the data pane's time offset and the power store's
// PaneTimeOffset; StartOffsets get each pane's start (0 data, 1 power, 2 code) less MinStart.
// OffsetsToCode are the OffsetToCode fields of the data and power panes.
void TIMELINE_AlignPanes(const I64 OffsetsToCode[2], I64 StartOffsets[3], I64* pMinStart,
                         I64* pMaxEnd);
// The data-range provider of a pane (0 data, 1 power, 2 code): narrows the window of interest
// (the extreme values ask for everything) to MinStart ... MaxEnd and writes the value range
// (top = bottom + 1 when equal) and, with a pointer, the pane's start offset.
void TIMELINE_GetPaneDataRange(int Pane, I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                               I64* pStartOffset);
// The same for one pane, with the input handler's provider signature.
void TIMELINE_GetDataPaneRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                               I64* pStartOffset);
void TIMELINE_GetPowerPaneRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                                I64* pStartOffset);
void TIMELINE_GetCodePaneRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                               I64* pStartOffset);
// Re-aligns the panes with their current offsets to the code; only the pane offsets remain.
void TIMELINE_UpdatePaneOffsets();

// ---- Context-switch addresses ----

// The native RTOS plug-in's context-switch query: fills the block (U32 count at byte 0, then
// that many U32 addresses); 0 on success.
typedef int TIMELINE_SWITCH_INFO_FUNC(void* pBlock);
// The loaded native plug-in's query, or null when no plug-in provides one.
typedef TIMELINE_SWITCH_INFO_FUNC* TIMELINE_NATIVE_SWITCH_SOURCE();
// The RTOS awareness script's context-switch addresses: -1 when there is no valid script or
// its call failed, else >= 0 with the list filled.
typedef int TIMELINE_SCRIPT_SWITCH_SOURCE(QList<U64>* pAddrs);
// Installed by the plug-in layer (null: none).
void TIMELINE_SetNativeSwitchSource(TIMELINE_NATIVE_SWITCH_SOURCE* pfSource);
void TIMELINE_SetScriptSwitchSource(TIMELINE_SCRIPT_SWITCH_SOURCE* pfSource);

// The split-address provider of the call-level reconstruction: zeroes the record and fills it
// from the user's symbols, else from the plug-ins. -1 for a null record, else 0.
I32 TIMELINE_GetContextSwitchAddrs(TIMELINE_SPLIT_ADDRS* pRec);
// The user's context-switch symbols: numbers to OtherAddrs, functions to FuncAddrs, other
// symbols with an address to OtherAddrs; each list keeps its first 100 entries.
void TIMELINE_AddContextSwitchSymbols(TIMELINE_SPLIT_ADDRS* pRec);
// The native plug-in's addresses, replaced by the RTOS script's when it answers.
void TIMELINE_GetPluginContextSwitchAddrs(TIMELINE_SPLIT_ADDRS* pRec);
