// EXPORTCMD_: the bodies of the sampling windows' export commands behind the main window's
// dispatch point: Export.PowerGraphs and Export.DataGraphs write the sample table of the power
// or data sampling window as CSV. Registered when the main window connects its windows.
//
// GUI thread only.
#pragma once

void EXPORTCMD_RegisterBodies();
