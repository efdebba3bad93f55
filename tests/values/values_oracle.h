// The reference of the value tests: a values fixture ELF run on QEMU's lm3s6965evb under
// gdb-multiarch (tests/platform/probe/qemu_reference.py), stopped at a breakpoint, where gdb
// answers a list of commands ("print v_int", "print/x v_uint", "print &v_point",
// "info address v_int", "set var v_int = 5", "whatis v_flags"...). One QEMU run per call, so
// ask all questions of one stop in one call.
//
//   ORACLE_SKIP_WITHOUT_TOOLS();
//   QList<ORACLE_REPLY> Replies;
//   QString Why;
//   ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware("values_m3_O0.elf"), ORACLE_InspectLocation(),
//                             {"print v_int", "whatis v_flags"}, &Replies, &Why)) << Why;
//   EXPECT_EQ("-2147483648", ORACLE_PrintValue(Replies[0].Output));
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/qutil.h"
#include "core/types.h"

// gdb's answer to one command.
struct ORACLE_REPLY {
  QString Command; // the command as given
  QString Output;  // what gdb printed; its error message when Failed
  bool Failed;     // gdb refused the command
};

// One file-scope variable of main's source file at test_done.
struct ORACLE_GLOBAL {
  QString Name;     // variable name
  U64 Addr;         // address
  QByteArray Bytes; // its bytes in memory order
  QString Text;     // gdb's rendering of the value
};

// The tools the reference needs that are not installed, joined by ", "; empty when all are.
QString ORACLE_MissingTools();
// Skips the calling test when a tool is missing (scripts/test installs them).
#define ORACLE_SKIP_WITHOUT_TOOLS()                                                                \
  do {                                                                                             \
    const QString Missing_ = ORACLE_MissingTools();                                                \
    if (!Missing_.isEmpty()) GTEST_SKIP() << "the reference needs " << Missing_.toStdString();     \
  } while (0)

// Path of a firmware fixture in tests/fixtures/firmware/sim.
QString ORACLE_Firmware(const char* sName);
// "values.c:LINE" of the line in inspect whose breakpoint sees every global set and the locals
// live (the line marked "inspect here").
QString ORACLE_InspectLocation();

// Runs the ELF from reset to the first stop at the location (any text gdb's break takes),
// then the commands, one reply per command in order. False with the reason when the run failed
// or a command could not be passed (a command must be a single line).
bool ORACLE_RunGdb(const QString& ElfPath, const QString& Location, const QStringList& Commands,
                   QList<ORACLE_REPLY>* pReplies, QString* pWhy);
// Address and size of a section as readelf -SW lists it; empty when it has none of that name.
CAddrRange ORACLE_Section(const QString& ElfPath, const QString& Name);
// A symbol's address as arm-none-eabi-nm lists it, the Thumb bit cleared; 0 when absent.
U64 ORACLE_SymbolAddr(const QString& ElfPath, const char* sName);
// gdb's addresses of "break LOCATION" in the ELF file (for example "basic.c:150"), in its
// listing order (ascending); empty with the reason in *pWhy when gdb did not answer.
QList<U64> ORACLE_GdbBreakAddrs(const QString& ElfPath, const QString& Location, QString* pWhy);
// Runs the ELF from reset to test_done: the stop PC and every file-scope variable of main's
// source file. False with the reason.
bool ORACLE_RunGlobals(const QString& ElfPath, U64* pStopPc, QList<ORACLE_GLOBAL>* pGlobals,
                       QString* pWhy);
// The value of a "print" output: "$3 = {x = 1, y = 2}\n" gives "{x = 1, y = 2}"; other text
// comes back without its trailing line end.
QString ORACLE_PrintValue(const QString& Output);
