// SIMNOTIFY_: the function the library calls when a running core halts, so that a host can
// wake at once instead of waiting for its next poll (YELKINSIM_SetHaltNotify).
#pragma once

#include "platform/probe/yelkin_probe.h"

// Registers pfNotify with its context (null: none). When it returns, the function registered
// before is not running and will not be called again.
void SIMNOTIFY_Set(YELKINSIM_HALT_NOTIFY* pfNotify, void* pContext);
// Calls the registered function, if any; from any thread, with or without the core lock.
void SIMNOTIFY_Halted();
