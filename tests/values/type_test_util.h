// Helpers of the type descriptor tests: the core plug-in's base-type entry, log capture and
// a fresh type cache.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "core/types.h"

// Installs the base-type entry of the real Cortex-M plug-in (CorePluginARM.so) as the core
// plug-in's table, with no default address size; false when the module does not load.
bool TEST_InstallArmBaseTypes();
// Removes the plug-in table: every base-type question goes unanswered.
void TEST_RemovePlugin();
// Puts back the plug-in table and core information that the first installation since the
// last restore found (none: removes the table). Fixtures call it in TearDown.
void TEST_RestorePlugin();
// Opens and closes a program file with a lookup between, so that the next construction
// starts from an empty cache.
void TEST_NewGeneration();
// Console lines logged since the last call.
QStringList TEST_TakeLogLines();
// Path of a firmware fixture in tests/fixtures/firmware/sim.
QString TEST_ValuesFirmware(const char* sName);
// gdb's type text without the blanks it puts before declarator characters, as the parser
// writes it.
QString TEST_TightGdbText(const QString& Text);
// The accepted differences from gdb of a list file (gdb_types_accepted.txt): lines "global
// field value" as "global field" to value; '#' starts a comment.
QMap<QString, QString> TEST_ReadAccepted(const QString& Path);
