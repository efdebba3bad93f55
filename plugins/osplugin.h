// The RTOS plug-in host: whether a native RTOS plug-in is loaded, its initialisation entry and
// its view of a debug session. Until native RTOS plug-ins are loaded the host reports none;
// an installed host table stands in for one.
//
// GUI thread only.
#pragma once

// The loaded RTOS plug-in's entries; a null entry is one it does not provide.
struct OSPLUGIN_HOST {
  int (*pfOnInit)();        // the initialisation entry
  void (*pfOnDebugStart)(); // a debug session's view starts (once per session)
  void (*pfOnDebugEnd)();   // the view ends
};

// Installs the loaded plug-in's entries; null: no RTOS plug-in is loaded.
void OSPLUGIN_SetHost(const OSPLUGIN_HOST* pHost);
bool OSPLUGIN_IsLoaded();
// Calls the initialisation entry: true with its result in *pResult, false when there is none.
bool OSPLUGIN_CallInit(int* pResult);
void OSPLUGIN_OnDebugStart();
void OSPLUGIN_OnDebugEnd();
