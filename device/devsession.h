// DEVSESSION_: the few facts of the debug session that the device layer reads and the
// upper layers set: which listener stands for the main window, which for the target data
// manager, and how to learn the PC's register index. Until the main window exists a
// headless listener stands in for it.
#pragma once

#include "core/types.h"

class CDeviceEventListener;

// The core register index of the PC; -1 when it cannot be told.
typedef I32 DEVSESSION_PC_REG_INDEX_FUNC();

// GUI thread. Null removes the listener (or returns the answer to -1).
void DEVSESSION_SetMainListener(CDeviceEventListener* pListener);
CDeviceEventListener* DEVSESSION_GetMainListener();
void DEVSESSION_SetDataManager(CDeviceEventListener* pListener);
CDeviceEventListener* DEVSESSION_GetDataManager();
void DEVSESSION_SetPCRegIndexFunc(DEVSESSION_PC_REG_INDEX_FUNC* pfGetIndex);
I32 DEVSESSION_GetPCRegIndex();

// The application-exit flag: set once the main window accepted its close event, never
// cleared (tests clear it with false). The start-up-complete flag of the debug session:
// cleared when a session starts, 1 when its start-up has completed, -1 when the target stopped
// short of the start-up point (the start-up's waits end). Any thread reads.
void DEVSESSION_SetAppExiting(bool Exiting);
bool DEVSESSION_IsAppExiting();
void DEVSESSION_SetStartupComplete(I32 Complete);
I32 DEVSESSION_GetStartupComplete();

// The ask-user flag of the core plug-in selection: set by the main window for each selection;
// while set, the plug-in host may show the path dialog. Clear at start. GUI thread.
void DEVSESSION_SetAskUserForPlugin(bool AskUser);
bool DEVSESSION_IsAskUserForPlugin();

// Whether a stop at PC is one that the session's start runs on from: the reset mode breaks at
// the symbol, the run to it is still due and the PC is not its address (aligned to the core's
// instructions). The windows leave such a stop unshown (no tab for the start-up file); the stop
// at the symbol shows. GUI thread.
bool DEVSESSION_IsRunningOnToSymbol(U64 PC);
