// The Break and Trace commands the breakpoint window serves, typed as console lines through the
// command dispatch on the simulated board with basic_m3_O0.elf: result texts and the window's
// records read back; data breakpoints halting where gdb-multiarch's watchpoints stop on QEMU.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "bpwin_fixture.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "gui/windows/breakpoints/tprec.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "script/cmdwait.h"
#include "symbols/symdb.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// The one data breakpoint at an address.
CWatchpoint _WPAt(const QList<CWatchpoint>& List, U64 Addr, bool* pFound) {
  *pFound = false;
  for (const CWatchpoint& w : List) {
    if (w.Addr != Addr) continue;
    *pFound = true;
    return w;
  }
  return CWatchpoint{};
}

// The data breakpoint commands: each line's result and the record left at its address.
TEST_F(BpCmd, DataBreakpointCommands) {
  struct ROW {
    const char* sLine;
    const char* sResult;
    U64 Addr;       // record looked up after the line; 0: none
    bool Present;   // whether it exists
    U32 State;      // its state
    U32 AccessType; // its access type
    U64 Value;      // its match value
    U64 ValueMask;  // its value mask
    U64 AddrMask;   // its address mask
  };
  const U64 NoCond = ~0ULL;
  const ROW aRows[] = {
      {"Break.SetOnData(0x20000100)", "", 0x20000100, true, BP_STATE_ON, AT_WRITE_ONLY, 0, NoCond,
       0},
      // Numbers are hexadecimal: 10 is 16.
      {"Break.SetOnData(0x20000104, 3, AT_READ_WRITE, AW_WORD, 10, 0)", "", 0x20000104, true,
       BP_STATE_ON, AT_READ_WRITE, 0x10, 0, 3},
      // A symbol-like text that reads as a number is an address.
      {"Break.SetOnData(abc)", "", 0xabc, true, BP_STATE_ON, AT_WRITE_ONLY, 0, NoCond, 0},
      {"Break.SetOnData(dead, 0, AT_READ_ONLY)", "", 0xdead, true, BP_STATE_ON, AT_READ_ONLY, 0,
       NoCond, 0},
      // The core has four comparators: two go before the next ones.
      {"Break.ClearOnData(abc)", "", 0xabc, false, 0, 0, 0, 0, 0},
      {"Break.ClearOnData(dead, 0, AT_READ_ONLY, AW_ANY)", "", 0xdead, false, 0, 0, 0, 0, 0},
      // A 64-bit address keeps its low 32 bits.
      {"Break.SetOnData(0x120000108)", "", 0x20000108, true, BP_STATE_ON, AT_WRITE_ONLY, 0, NoCond,
       0},
      {"Break.DisableOnData(0x20000100)", "", 0x20000100, true, BP_STATE_DISABLED, AT_WRITE_ONLY, 0,
       NoCond, 0},
      {"Break.EnableOnData(0x20000100)", "", 0x20000100, true, BP_STATE_ON, AT_WRITE_ONLY, 0,
       NoCond, 0},
      // Further arguments must match: another access type names nothing.
      {"Break.ClearOnData(0x20000104, 3, AT_WRITE_ONLY)",
       "No breakpoint matches the given parameters", 0x20000104, true, BP_STATE_ON, AT_READ_WRITE,
       0x10, 0, 3},
      {"Break.ClearOnData(0x20000104)", "", 0x20000104, false, 0, 0, 0, 0, 0},
      {"Break.ClearOnData(0x20000104)", "No breakpoint matches the given parameters", 0, false, 0,
       0, 0, 0, 0},
      // Bad arguments by position.
      {"Break.SetOnData(0x20000110, 0, AT_NOTHING)", "Invalid parameter: AT_NOTHING", 0x20000110,
       false, 0, 0, 0, 0, 0},
      {"Break.SetOnData(0x20000110, zz)", "Invalid parameter: zz", 0x20000110, false, 0, 0, 0, 0,
       0},
      {"Break.SetOnSymbol(g_sum, AT_READ_WRITE, AW_HUGE)", "Invalid parameter: AW_HUGE", 0, false,
       0, 0, 0, 0, 0},
      {"Break.SetOnData(no_such_thing)", "Invalid parameter", 0, false, 0, 0, 0, 0, 0},
      {"Break.SetOnData()", "Wrong parameter count", 0, false, 0, 0, 0, 0, 0},
      // Edit without a data breakpoint: the clear reports, the set sets.
      {"Break.EditOnData(0x20000200, 0, AT_READ_WRITE)", "", 0x20000200, true, BP_STATE_ON,
       AT_READ_WRITE, 0, NoCond, 0},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sLine);
    EXPECT_EQ(QString::fromLatin1(r.sResult), Run(QString::fromLatin1(r.sLine)));
    if (r.Addr == 0) continue;
    bool Found = false;
    const CWatchpoint w = _WPAt(pWin->GetWPs(), r.Addr, &Found);
    EXPECT_EQ(r.Present, Found);
    if (!Found || !r.Present) continue;
    EXPECT_EQ(r.State, w.State);
    EXPECT_EQ(r.AccessType, w.AccessType);
    EXPECT_EQ(r.Value, w.Value);
    EXPECT_EQ(r.ValueMask, w.ValueMask);
    EXPECT_EQ(r.AddrMask, w.AddrMask);
  }
  // The edit's clear step kept its own result; a second edit replaces the record.
  const int ClearId = ACTION_FindByCommandName(QStringLiteral("Break.ClearOnData"));
  EXPECT_EQ(QStringLiteral("No breakpoint matches the given parameters"),
            ACTION_GetResultText(ClearId));
  EXPECT_EQ(-1, ACTION_GetResultValue(ClearId));
  EXPECT_EQ(QString(),
            Run(QStringLiteral("Break.EditOnData(0x20000200, 0, AT_READ_ONLY, AW_ANY, 5)")));
  EXPECT_EQ(QString(), ACTION_GetResultText(ClearId));
  bool Edited = false;
  const CWatchpoint e = _WPAt(pWin->GetWPs(), 0x20000200, &Edited);
  EXPECT_TRUE(Edited);
  EXPECT_EQ((U32)AT_READ_ONLY, e.AccessType);
  EXPECT_EQ(5u, e.Value);

  // The symbol form: the symbol's address and name; the clear by symbol name.
  const U64 Sum = ELF_ResolveLocationAddr(QStringLiteral("g_sum"));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnSymbol(g_sum, AT_READ_WRITE)")));
  bool Found = false;
  CWatchpoint w = _WPAt(pWin->GetWPs(), Sum, &Found);
  ASSERT_TRUE(Found);
  EXPECT_EQ(QStringLiteral("g_sum"), QString::fromUtf8(w.Symbol));
  EXPECT_EQ((U32)AT_READ_WRITE, w.AccessType);
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.DisableOnSymbol(g_sum)")));
  EXPECT_EQ((U32)BP_STATE_DISABLED, _WPAt(pWin->GetWPs(), Sum, &Found).State);
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.EditOnSymbol(g_sum, AT_WRITE_ONLY)")));
  EXPECT_EQ((U32)AT_WRITE_ONLY, _WPAt(pWin->GetWPs(), Sum, &Found).AccessType);
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.ClearOnSymbol(g_sum)")));
  _WPAt(pWin->GetWPs(), Sum, &Found);
  EXPECT_FALSE(Found);
  EXPECT_EQ(QStringLiteral("No breakpoint matches the given parameters"),
            Run(QStringLiteral("Break.DisableOnSymbol(g_sum, AT_READ_ONLY)")));
}

// The instruction breakpoint commands beyond the plain ones.
TEST_F(BpCmd, TypedEditAndScriptFunctionCommands) {
  const U64 Abc = 0xabc;
  const QString Line = QStringLiteral("basic.c:194");
  struct ROW {
    QString Line;
    QString Result;
  };
  const ROW aRows[] = {
      {"Break.SetEx(main, BP_TYPE_HARD)", ""},
      {"Break.SetEx(main, 1)", "Breakpoint already set"},
      {"Break.SetEx(main, 7)", "Invalid parameter: 7"},
      {"Break.SetEx(main, BP_TYPE_NONE)", "Invalid parameter: BP_TYPE_NONE"},
      {"Break.SetEx(no_such_thing, 2)", "Invalid parameter: no_such_thing"},
      {"Break.SetOnSrcEx(\"" + Line + "\", Software)", ""},
      {"Break.SetOnSrcEx(\"" + Line + "\", 2)", "Breakpoint already set"},
      {"Break.SetOnSrcEx(\"" + Line + "\", 7)", "Invalid parameter: 7"},
      // Rule D: a hexadecimal text names the address breakpoint at exactly that address.
      {"Break.SetType(\"abc\", 2)", "Breakpoint not set: abc"},
      {"Break.Set(abc)", ""},
      {"Break.SetType(\"abc\", BP_TYPE_SOFT)", ""},
      {"Break.SetType(\"abc\", 9)", "Invalid parameter: 9"},
      {"Break.SetType(\"" + Line + "\", BP_TYPE_HARD)", ""},
      {"Break.SetCommand(\"" + Line + "\", \"OnLoop\")", ""},
      {"Break.Edit(\"" + Line + "\", \"i > 2\", yes, 3, \"\", \"Loop\", \"\")", ""},
      {"Break.Edit(\"basic.c:1\", \"\", 0, 0, \"\", \"\", \"\")", "Breakpoint not set: basic.c:1"},
      {"Break.Edit(\"" + Line + "\", \"\", maybe, 0, \"\", \"\", \"\")",
       "Invalid parameter: maybe"},
      {"Break.Edit(\"" + Line + "\")", "Wrong parameter count"},
      {"Break.SetCmdOnAddr(abc, \"OnAbc\")", ""},
      {"Break.SetCmdOnAddr(zz, \"OnAbc\")", "Breakpoint not set: zz"},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.Line.toStdString());
    EXPECT_EQ(r.Result, Run(r.Line));
  }
  const CBreakpoint Main = pWin->GetBPByAddr(ELF_ResolveLocationAddr(QStringLiteral("main")));
  EXPECT_EQ(BP_STATE_ON, Main.State);
  EXPECT_EQ(BP_TYPE_HARD, Main.PermittedImpl);
  const CBreakpoint d = pWin->GetBPByAddr(Abc);
  EXPECT_EQ(BP_TYPE_SOFT, d.PermittedImpl);
  EXPECT_EQ(QStringLiteral("OnAbc"), d.ScriptCallback);
  // The edit kept the script function that Break.SetCommand gave.
  const CBreakpoint s = pWin->GetBPBySrcLoc(Loc(Line));
  EXPECT_EQ(BP_TYPE_HARD, s.PermittedImpl);
  EXPECT_EQ(QStringLiteral("OnLoop"), s.ScriptCallback);
  EXPECT_EQ(QStringLiteral("i > 2"), s.Condition);
  EXPECT_TRUE(s.TriggerOnChange);
  EXPECT_EQ(3, s.SkipCount);
  EXPECT_EQ(QStringLiteral("Loop"), s.ConsoleMsg);
  // An eighth argument replaces it.
  EXPECT_EQ(QString(), Run("Break.Edit(\"" + Line + "\", \"\", 0x0, 0, \"\", \"\", \"\", Other)"));
  EXPECT_EQ(QStringLiteral("Other"), pWin->GetBPBySrcLoc(Loc(Line)).ScriptCallback);
  EXPECT_FALSE(pWin->GetBPBySrcLoc(Loc(Line)).TriggerOnChange);
}

// The vector catch mask in any C notation; the job carries it.
TEST_F(BpCmd, VectorCatchInCNotation) {
  for (const char* sMask : {"0x3f", "077", "63"}) {
    SCOPED_TRACE(sMask);
    pWin->VectorCatchMask = 0;
    const size_t Pos = aRecCalls.size();
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetVectorCatch(%1)").arg(sMask)));
    EXPECT_EQ(0x3Fu, pWin->VectorCatchMask);
    EXPECT_TRUE(PumpUntil([&] { return CountJobs("JT_WRITE_VECTOR_CATCH", Pos) == 1; }));
  }
  EXPECT_EQ(QStringLiteral("Invalid parameter"), Run(QStringLiteral("Break.SetVectorCatch(x1)")));
  EXPECT_EQ(0x3Fu, pWin->VectorCatchMask);
}

// The tracepoint commands with their required states.
TEST_F(BpCmd, TracepointCommands) {
  const QString Loop = QStringLiteral("\"basic.c:194\"");
  struct ROW {
    QString Line;
    QString Result;
    U8 State; // of the loop line's tracepoint afterwards; 0: none
  };
  const ROW aRows[] = {
      {"Trace.SetPoint(TP_OP_START_TRACE, " + Loop + ")", "", 1},
      {"Trace.SetPoint(Start, " + Loop + ")", "Tracepoint already set", 1},
      {"Trace.EnablePoint(" + Loop + ")", "Tracepoint already set", 1},
      {"Trace.DisablePoint(\"basic.c:150\")", "Tracepoint not set", 1},
      {"Trace.SetPoint(TP_OP_NOTHING, \"basic.c:150\")", "Invalid parameter: TP_OP_NOTHING", 1},
      {"Trace.SetPoint(1, \"nowhere.c:3\")", "Invalid parameter: nowhere.c:3", 1},
      {"Trace.DisablePoint(" + Loop + ")", "", 2},
      {"Trace.DisablePoint(" + Loop + ")", "Tracepoint not set", 2},
      {"Trace.EnablePoint(" + Loop + ")", "", 1},
      {"Trace.ClearPoint(" + Loop + ")", "", 0},
      {"Trace.ClearPoint(" + Loop + ")", "Tracepoint not set", 0},
      {"Trace.SetPoint(TP_OP_STOP_TRACE, " + Loop + ")", "", 1},
      {"Trace.ClearAllPoints()", "", 0},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.Line.toStdString());
    EXPECT_EQ(r.Result, Run(r.Line));
    EXPECT_EQ(r.State, pWin->GetTPByLocationText(QStringLiteral("basic.c:194")).State);
  }
}

// The PCs of every instruction trace read through the device, newest first: the reads the
// view's stream reader makes at the run's stops and the test's own.
class CTracePCs : public CDeviceEventListener {
public:
  void OnDeviceReadInstTraceDone(U32, I32 NumRead, I32, I32, U64* paPC, void*, I32) override {
    aPC.insert(aPC.begin(), paPC, paPC + std::max(NumRead, 0));
    ++Reads;
  }
  std::vector<U64> aPC;
  int Reads = 0;
};

// The two tracepoints start and stop the simulated target's instruction trace at their
// addresses: the loop body's line starts it, the line after the loop ends it.
TEST_F(BpCmd, TracepointsStartAndStopTheTrace) {
  const U64 Start = TP_FromText(TP_OP_START_TRACE, QStringLiteral("basic.c:194")).Addr;
  const U64 Stop = TP_FromText(TP_OP_STOP_TRACE, QStringLiteral("basic.c:196")).Addr;
  ASSERT_NE(~0ULL, Start);
  ASSERT_NE(~0ULL, Stop);
  EXPECT_EQ(QString(), Run(QStringLiteral("Trace.SetPoint(TP_OP_START_TRACE, \"basic.c:194\")")));
  EXPECT_EQ(QString(), Run(QStringLiteral("Trace.SetPoint(TP_OP_STOP_TRACE, \"basic.c:196\")")));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(test_done)")));
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  const size_t Pos = aRecCalls.size();
  CTracePCs Trace;
  ASSERT_EQ(0, pDevice->StartSimpleInstTraceAsync());
  ASSERT_TRUE(PumpUntil([&] { return CountJobs("JT_START_SIMPLE_TRACE", Pos) == 1; }));
  EXPECT_EQ(ELF_ResolveLocationAddr(QStringLiteral("test_done")), RunToHalt());
  // What no read has taken yet, and every read asked for has come back. A read the stop asked
  // for may still be queued on a busy machine, and the queue takes one at a time: wait for it.
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsJobScheduled(JT_READ_SIMPLE_TRACE, 1); }));
  const int Before = Trace.Reads;
  ASSERT_EQ(0, pDevice->ReadSimpleInstTraceAsync(true));
  ASSERT_TRUE(PumpUntil([&] {
    return Trace.Reads > Before && !pDevice->IsJobScheduled(JT_READ_SIMPLE_TRACE, 1) &&
           !pDevice->IsJobExecuting(JT_READ_SIMPLE_TRACE);
  }));
  ASSERT_GT(Trace.aPC.size(), 10u);
  EXPECT_EQ(Start, Trace.aPC.back()); // the oldest
  EXPECT_EQ(Stop, Trace.aPC.front()); // the newest: the stopping instruction
  EXPECT_EQ(1, (int)std::count(Trace.aPC.begin(), Trace.aPC.end(), Stop));
}

// gdb's PC after "continue" for each step of commands run from a stop at main.
QList<U64> _GdbPcs(const QString& Elf, const QStringList& Commands) {
  QList<ORACLE_REPLY> Replies;
  QString Why;
  QList<U64> Pcs;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("main"), Commands, &Replies, &Why)) {
    ADD_FAILURE() << Why.toStdString();
    return Pcs;
  }
  for (const ORACLE_REPLY& r : Replies) {
    if (r.Command == QLatin1String("print/x $pc"))
      Pcs << ORACLE_PrintValue(r.Output).toULongLong(nullptr, 16);
  }
  return Pcs;
}

class BpCmdGdb : public BpCmd {
protected:
  // Runs to main and takes its breakpoint away again.
  void ToMain() {
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(main)")));
    EXPECT_EQ(ELF_ResolveLocationAddr(QStringLiteral("main")), RunToHalt());
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.Clear(main)")));
  }
};

// Both targets halt after the writing instruction: the PCs compare as they are.
TEST_F(BpCmdGdb, DataBreakpointsHaltWhereGdbWatchpointsStop) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QList<U64> Gdb =
      _GdbPcs(ElfPath, {"watch g_op", "continue", "print/x $pc", "continue", "print/x $pc",
                        "delete", "break test_done", "continue", "print/x $pc"});
  ASSERT_EQ(3, Gdb.size());
  ToMain();
  const QString Op = Hex("g_op");
  // The address form, write access, any size: the first write.
  EXPECT_EQ(QString(), Run("Break.SetOnData(" + Op + ", 0, AT_WRITE_ONLY, AW_ANY)"));
  EXPECT_EQ(Gdb[0], RunToHalt());
  EXPECT_EQ(QString(), Run("Break.ClearOnData(" + Op + ")"));
  // The symbol form on the same global: the second write.
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnSymbol(g_op)")));
  EXPECT_EQ(Gdb[1], RunToHalt());
  // Cleared by its address alone: the run goes on to the end.
  EXPECT_EQ(QString(), Run("Break.ClearOnData(" + Op + ")"));
  EXPECT_TRUE(pWin->GetWPs().isEmpty());
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(test_done)")));
  EXPECT_EQ(Gdb[2], RunToHalt());
}

// A value condition halts only on the matching write, as gdb's conditional watchpoint.
TEST_F(BpCmdGdb, ValueConditionHaltsOnTheMatchingWrite) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QList<U64> Gdb =
      _GdbPcs(ElfPath, {"watch g_sum if g_sum == 15", "continue", "print/x $pc"});
  ASSERT_EQ(1, Gdb.size());
  ToMain();
  // MatchValue F (15), every bit compared.
  EXPECT_EQ(QString(),
            Run(QStringLiteral("Break.SetOnSymbol(\"g_sum\", AT_WRITE_ONLY, AW_ANY, F, 0)")));
  EXPECT_EQ(Gdb[0], RunToHalt());
  bool Ok = false;
  EXPECT_EQ(15u,
            CExpression::EvaluateText(QStringLiteral("g_sum"), CSrcLoc()).GetValueU64(&Ok, true));
  EXPECT_TRUE(Ok);
}

} // namespace
