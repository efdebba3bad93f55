// EXPRTARGET_: one program and, on request, the simulated target stopped in it, as the value
// tools and tests need them: the symbol database holds the ELF, the Cortex-M core plug-in is
// loaded, and the device reads through the target data cache with the target halted.
#pragma once

#include <QString>

#include "core/types.h"

// Loads the core plug-in at the path, opens the ELF in the symbol database and installs its
// source-location services (so that "file.c:12" names a file by the name a user writes):
// false with the reason.
bool EXPRTARGET_Open(const QString& PluginPath, const QString& ElfPath, QString* pWhy);
// Starts the simulated board with the ELF's image and runs it from reset to the stop at the
// location ("values.c:120", a function name or a "0x" address) after Ignore hits of it have
// been passed, as gdb's "ignore" does; the device then counts as connected and halted. False
// with the reason.
bool EXPRTARGET_RunTo(const QString& Location, QString* pWhy, U32 Ignore = 0);
// The address the location resolves to, -1 when none.
U64 EXPRTARGET_ResolveLocation(const QString& Location);
// Disconnects: the device counts as not connected and its caches are emptied.
void EXPRTARGET_Disconnect();
