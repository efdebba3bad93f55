// LOG_: the application log. Every layer reports through it; lines go to the console window,
// standard output and a buffered log file, chosen by the MSG_FLAGS of each message.
#pragma once

#include <QString>
#include <QtGlobal>

#include "core/msg.h"
#include "core/types.h"

class QFile;

// Logs one message; 0 when it was handled, -1 for a null or empty text.
I32 LOG_Output(const char* sMsg, U32 Flags);
// Log file only (internal diagnostics); -1 when no log file is set.
I32 LOG_FileOnly(const QString& Text);
// All sinks, from the GUI; -1 for an empty text.
I32 LOG_Info(const QString& Text);
I32 LOG_Warning(const QString& Text);
I32 LOG_Error(const QString& Text);
// At quit: writes the buffered lines and closes the log file.
void LOG_Close();
// The application log file, opened by the file module (YFile::OpenLogFile), which owns the
// object; null takes it back before the object goes. The log writes to it while it is open
// and a log file path is set, and cuts it when it grows too large.
void LOG_SetFile(QFile* pFile);

// True when the flags address a sink that can take them.
bool _LogHasSink(U32 Flags);
// The log as a plain function pointer for procedural modules; -1 when no sink takes the flags.
I32 _LogCMessage(const char* sMsg, U32 Flags);
// Qt's message handler (qInstallMessageHandler).
void _LogQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text);
// Handler of the ELF parser's messages; each distinct text is logged once per parser file.
void _LogParserMsg(const ELF_MSG* pMsg);

// The parser's current file, an opaque identity set by the parser when it changes files.
void LOG_SetParserFile(const void* pFile);
const void* LOG_GetParserFile();

// Back to the start state: threshold unread, file buffer and parser hashes empty. For tests.
void LOG_Reset();
