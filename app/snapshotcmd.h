// SNAPSHOTCMD_: the bodies of the debug snapshot commands behind the main window's dispatch
// point. Debug.LoadSnapshot and Debug.SaveSnapshot load and save a snapshot file, through the
// snapshot dialog when no path is given; the six Snapshot commands add registers and 32-bit
// values to the item list of the snapshot being saved (from the OnSnapshotSave hook) and read
// them back or write them to the target after a load (from the OnSnapshotLoad hook or the
// console). Registered when the main window connects its windows.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/qutil.h"
#include "core/types.h"

void SNAPSHOTCMD_RegisterBodies();

// The register lookup of Snapshot.ReadReg and Snapshot.LoadReg: the argument's register id
// (~0u for none) and memory ranges (unmerged), and the data found for each. False, with the
// result text set, when nothing was found.
bool SNAPSHOTCMD_GetRegData(int Id, U32* pRegId, QAddrRanges* pRanges, QList<QByteArray>* pData);
// The 32-bit lookup of Snapshot.ReadU32 and Snapshot.LoadU32: the address and the value as the
// target sees it. False, with the result text set, for an address that is no hexadecimal number
// or a value the snapshot does not hold.
bool SNAPSHOTCMD_GetU32(int Id, U64* pAddr, U32* pValue);
