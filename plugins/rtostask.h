// A task's registers from the native RTOS plug-in, as the RTOS window's task switching asks
// them: into a register set of the core's register count, with the core's register names.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "core/coreplugin.h"
#include "core/types.h"

// The register name list the plug-in receives: for each core register number below NumRegs
// the first of its names (Names[i], as the register window gives them) or the empty text,
// joined with ",".
QByteArray RTOSTASK_JoinRegNames(const QList<QStringList>& Names, U32 NumRegs);
// Clears the set (values 0, statuses 3, locations zeroed), passes the register description
// block zeroed (the core support plug-in fills none) and asks GetTaskRegsV2, then GetTaskRegs
// when that does not answer 0. 0 with the set filled; -1 without a set or when neither entry
// gives the registers.
I32 RTOSTASK_GetTaskRegsFromPlugin(U32 TaskId, const QByteArray& RegNames, FRAME_REG_SET* pSet);
// The CPU's own registers from the register value cache: the set is cleared; each core
// register up to the core's highest unwindable index is mapped to its probe index by the core
// support plug-in (no index without that entry) and takes the cached value with status 0, or
// status 1 when the cache has no valid value. 0, or -1 without a set.
I32 RTOSTASK_LoadCpuRegsFromCache(FRAME_REG_SET* pSet);
