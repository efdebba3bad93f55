// The GUI side of the snapshot module: the host table that the main window hands to it at
// start-up (progress and cursor around a save or load, the project hooks OnSnapshotSave and
// OnSnapshotLoad, the console, terminal and data-sampling texts, the producer texts and the
// target items), and the timeline's reset of the windows above its layer. GUI thread only.
#pragma once

#include "core/snapshot.h"

// Fills the record with the host's entries; returns it.
SNAPSHOT_HOST_API* InitSnapshotHostAPI(SNAPSHOT_HOST_API* pApi);
// Installs the snapshot host into the snapshot module (with the program's version number), the
// sample rings and the timeline's reset host; UninstallSnapshotHost clears the module's copy.
void InstallSnapshotHost();
void UninstallSnapshotHost();
// Without a connection: the instruction cache rebuilt from the program file or the loaded
// memory, the windows told when code was analysed.
void RefreshOfflineInstInfo();
// After a load (offline instruction information already renewed): the RTOS window's current
// page again, and the snapshot-loaded flag set for the next set-exec-state completion.
void OnSnapshotLoaded();
// Clears the snapshot-loaded flag; whether it was set.
bool TakeSnapshotLoadedFlag();
