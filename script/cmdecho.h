// CMDECHO_: the console's side of running commands: typed lines, the echo of every command
// before and after its slot, the error line of a failed command and the "Command disabled"
// line. The lines go to a sink that the console window (or a test) installs.
//
// GUI thread only.
#pragma once

#include <QString>

#include "core/types.h"

class QAction;

enum : I32 {
  CMDECHO_COLOR_INFO = 12,  // echo, help and disabled lines
  CMDECHO_COLOR_ERROR = 14, // error lines
};

// Receives each line with its colour id; null drops the lines.
typedef void CMDECHO_LINE_FUNC(const QString& Line, I32 ColorId);
void CMDECHO_SetLineSink(CMDECHO_LINE_FUNC* pfSink);

// A typed line: 1 run, 2 disabled, 0 refused (error line printed).
int CMDECHO_ExecuteCommand(const QString& Line);
// Before and after a command's slot (connected to the windows' ActionTriggered and
// ActionPerformed signals).
void CMDECHO_OnActionTriggered(QAction* pAction);
void CMDECHO_OnActionPerformed(QAction* pAction);
// "<name>: Command disabled" for the command that the text names.
void CMDECHO_PrintCommandDisabled(const QString& Text);
// The help table, line by line.
void CMDECHO_PrintCommandHelp();
