// Core: what the foundation layers see of the target core support plug-in.
//
// The device layer loads the plug-in and publishes its state here (the loaded flag, the
// static core information, the plug-in's function table); the lower layers only read it.
// The records it exchanges with the plug-in are those of core/coreplugin.h.
#pragma once

#include <atomic>

#include "core/coreplugin.h"
#include "core/types.h"

namespace Core {

// True while a plug-in is loaded and its core information passed the checks.
extern std::atomic<bool> PluginLoaded;

// Instruction alignment of the current core in bytes; 1 at start and never 0.
extern std::atomic<U32> InstAlignment;

// Static information of the loaded core; zero without one, except the instruction alignment
// (2) and the instruction lengths (1).
extern CORE_INFO Info;

// The loaded plug-in's table, or null. The device layer installs it while it holds the
// device lock; null removes it.
void SetPluginAPI(const CORE_PLUGIN_API* pAPI);
const CORE_PLUGIN_API* GetPluginAPI();

// Zeroes the record and asks the plug-in to describe a base type. Returns 0 when it did,
// -1 when no plug-in or entry is there or the plug-in does not know the type.
I32 DescribeBaseType(U32 Context, I32 BaseType, CORE_BASE_TYPE_DESC* pDesc);

} // namespace Core
