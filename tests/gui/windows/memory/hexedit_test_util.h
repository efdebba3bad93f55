// Shared set-up of the hex editor tests: the application object with the pinned style and
// font, a private HOME, and a recording host around a small simulated memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "gui/windows/memory/CHexEditor.h"

// The process's QApplication with Fusion and DejaVu Sans pinned; HOME and XDG_CONFIG_HOME
// point into a private temporary folder, set before the first settings are read.
void HEXTEST_App();

// A write the host received.
struct HEXTEST_WRITE {
  U64 Addr;        // first address
  QByteArray Data; // the bytes
};

// The recording host's memory and what it saw.
struct HEXTEST_HOST {
  U64 Base = 0x20000000;            // first address of the simulated memory
  QByteArray Memory;                // its bytes
  QByteArray Status;                // one state per byte, answered by ReadMemory
  bool FailWrites = false;          // WriteMemory answers -1
  int NumReads = 0;                 // ReadMemory calls
  HEX_EDITOR_MEM_ACCESS LastRead{}; // the latest request ReadMemory got
  std::vector<HEXTEST_WRITE> aWrites;
  QStringList Logs; // "<level>: text"
};

// The host of the recording callbacks: all 14 slots but ReadMemoryAsync, ParseAddress and the
// settings pair, which stay null (the editor's fall-backs); cleared with 4 KiB of memory.
HEXTEST_HOST& HEXTEST_Reset();
const HEX_EDITOR_CALLBACKS* HEXTEST_Callbacks();

// An address parser for the tests: "buf" is 0x20000020 with 8 bytes, other texts are
// hexadecimal with or without "0x" and no range; -1 for a text that is neither.
int HEXTEST_ParseAddress(const QString& Text, U64* pAddr, U32* pSize);
