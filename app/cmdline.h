// APP_ParseCmdLine: the process arguments as one command-line record (CMD_LINE_PARAS of
// core/hostif.h), which the program entry keeps as the process-wide record.
#pragma once

#include <QStringList>

#include "core/hostif.h"

// Parses QCoreApplication::arguments(). Unknown options are ignored; a log file path longer
// than APP_MAX_LOG_FILE_PATH bytes is refused with a message on standard error.
CMD_LINE_PARAS APP_ParseCmdLine();
// The same over a given argument list (element 0, the program path, is skipped as a word). A
// project file given as the one word that is no option's value is the project file when no
// project option names one.
CMD_LINE_PARAS APP_ParseCmdLineArgs(const QStringList& Args);
// The process arguments without the program path, unparsed and in order.
QStringList APP_GetCmdLineArgs();
