// Tracepoint records with basic_m3_O0.elf loaded: the user-file line written and read back
// field by field, the lines and texts as they stand, bad values and their warnings, and every
// line of basic.c placed at the address of gdb's "info line", named by its function exactly
// where gdb's "info symbol" finds the line's address at a function's start.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include "bpwin_fixture.h"
#include "core/chunkbuf.h"
#include "core/coreif.h"
#include "core/itrace.h"
#include "core/strconv.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/breakpoints/tprec.h"
#include "symbols/symdb.h"
#include "device/devjob.h"
#include "gui/windows/breakpoints/wprec.h"
#include "platform/probe/yelkin_probe.h"
#include "tests/symbols/log_capture.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

const U32 _BASIC_LINES = 204; // lines of basic.c

class TpRec : public BpWinTest {
protected:
  void SetUp() override {
    BpWinTest::SetUp();
    ASSERT_TRUE(Load("basic_m3_O0.elf"));
    Basic = CSrcLoc::FromText(QStringLiteral("basic.c:1"));
    for (U32 n = 1; n <= _BASIC_LINES; n++) {
      const bool Code = ELF_SrcLocHasCode(CSrcLoc(Basic.FileNo, n));
      if (Code && CodeLine == 0) CodeLine = n;
      if (!Code && CodeLine != 0 && NoCode == 0) NoCode = n;
    }
    Log.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(QStringList(), Log.All()) << "log lines nobody expected";
    LOG_Reset();
    BpWinTest::TearDown();
  }
  TP Make(U8 Op, U64 Addr, U8 State, U32 Line) {
    TP t = TP_Empty();
    t.Op = Op;
    t.Addr = Addr;
    t.State = State;
    t.FileNo = Line == 0 ? 0 : Basic.FileNo;
    t.Line = Line;
    return t;
  }
  CSrcLoc Basic;
  U32 CodeLine = 0, NoCode = 0;
  CLogCapture Log; // console lines; none may be left unexpected
};

// Op, address, state and source location through the line and back.
TEST_F(TpRec, LineRoundTripsEveryField) {
  ASSERT_NE(0u, NoCode);
  const U64 LineAddr = ELF_GetSrcLocAddr(CSrcLoc(Basic.FileNo, CodeLine));
  const TP aRows[] = {
      Make(0, 0x124, 0, 0),      Make(1, 0x124, 2, 0),           Make(0, 0, 1, 0),
      Make(1, 0xFFFFFFFF, 3, 0), Make(0, 0x8000000, 4, 0),       Make(1, 0x8000000, 5, 0),
      Make(0, 0x8000000, 6, 0),  Make(0, LineAddr, 1, CodeLine), Make(1, ~0ULL, 2, NoCode),
      Make(0, ~0ULL, 0, NoCode),
  };
  for (const TP& t : aRows) {
    const QString Line = TP_GetUserFileLine(t);
    SCOPED_TRACE(Line.toStdString());
    const TP r = TP_FromUserFileLine(Line);
    EXPECT_EQ(t.Op, r.Op);
    EXPECT_EQ(t.Addr, r.Addr);
    EXPECT_EQ(t.State, r.State);
    EXPECT_EQ(t.FileNo, r.FileNo);
    EXPECT_EQ(t.Line, r.Line);
    EXPECT_EQ(0u, r.Column);
    EXPECT_TRUE(TP_HoldsSomething(r));
    // The location text reads back through FromText too.
    const TP f = TP_FromText(t.Op, TP_GetLocationText(t));
    EXPECT_EQ(t.Addr, f.Addr);
    EXPECT_EQ(t.Line, f.Line);
    EXPECT_EQ(0, f.State);
  }
}

// Lines and texts as they stand on a core with 4-byte addresses.
TEST_F(TpRec, LinesAndTextsAsWritten) {
  ASSERT_EQ(4u, Core::Info.CodeAddrSize);
  EXPECT_EQ(QStringLiteral("Tracepoint=0x00000124, Type=Stop, State=Disabled"),
            TP_GetUserFileLine(Make(TP_OP_STOP_TRACE, 0x124, BP_STATE_DISABLED, 0)));
  EXPECT_EQ(QStringLiteral("Tracepoint=0x00000124"), TP_GetUserFileLine(Make(0, 0x124, 0, 0)));
  EXPECT_EQ(QStringLiteral("Tracepoint=0x00000000, State=On"),
            TP_GetUserFileLine(Make(0, 0, 1, 0)));
  EXPECT_EQ(QString(), TP_GetUserFileLine(TP_Empty()));
  EXPECT_EQ(QStringLiteral("Tracepoint=%1:%2, State=Hidden").arg(Basic.GetFilePath()).arg(NoCode),
            TP_GetUserFileLine(Make(0, ~0ULL, 3, NoCode)));
  struct CASE {
    TP t;
    int Key;
    const char* sText;
    const char* sName;
  };
  const CASE aCases[] = {
      {Make(0, 0x124, 0, 0), TP_KEY_LOCATION, "0x00000124", "0x00000124"},
      {Make(0, 0x124, 0, 0), TP_KEY_TYPE, "Start", "TP_OP_START_TRACE"},
      {Make(1, 0x124, 0, 0), TP_KEY_TYPE, "Stop", "TP_OP_STOP_TRACE"},
      {Make(2, 0x124, 0, 0), TP_KEY_TYPE, "", ""},
      {Make(0, 0x124, 0, 0), TP_KEY_STATE, "Off", "BP_STATE_OFF"},
      {Make(0, 0x124, 4, 0), TP_KEY_STATE, "Mixed", "BP_STATE_MIXED"},
      {Make(0, 0x124, 5, 0), TP_KEY_STATE, "Unknown", "BP_STATE_UNKNOWN"},
      {Make(0, 0x124, 9, 0), TP_KEY_STATE, "", ""},
      {Make(0, 0x124, 1, 0), 3, "", ""},
      {Make(0, 0x124, 1, 0), -1, "", ""},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(QString::fromLatin1(c.sText), TP_GetValueText(c.t, c.Key)) << c.sName;
    EXPECT_EQ(QString::fromLatin1(c.sName), TP_GetValueName(c.t, c.Key)) << c.sText;
  }
  QString Display = TP_GetLocationDisplayText(Make(0, 0x124, 0, 0));
  EXPECT_EQ(QStringLiteral("00000124"), Display.remove(StrConv::HexBlockSeparator()).remove(' '));
  EXPECT_EQ(QString(), TP_GetExtrasText(Make(1, 0x124, 1, CodeLine)));
  // A line without code is named by the short location.
  EXPECT_EQ(QStringLiteral("basic.c:%1").arg(NoCode),
            TP_GetLocationDisplayText(Make(0, ~0ULL, 0, NoCode)));
}

// Lines read: the fields they give and the warnings they leave.
TEST_F(TpRec, LinesRead) {
  const QString OpWarn = QStringLiteral("onfiguration error. not a valid tracepoint operation ");
  const QString StateWarn = QStringLiteral("onfiguration error. not a valid breakpoint state ");
  const U64 NoCodeAddr = ~0ULL;
  struct CASE {
    QString Line;
    U8 Op;
    U64 Addr;
    U8 State;
    U32 Line_;
    QStringList Log;
  };
  const CASE aCases[] = {
      {"Tracepoint=0x124", 0, 0x124, 0, 0, {}},
      {"Tracepoint=124", 0, 0x124, 0, 0, {}},
      {"Tracepoint=0x124, Type=stop, State=ON", 1, 0x124, 1, 0, {}},
      {"Tracepoint=0x124, Type=TP_OP_STOP_TRACE, State=bp_state_disabled", 1, 0x124, 2, 0, {}},
      {"Tracepoint=0x124, Type=1, State=6", 1, 0x124, 6, 0, {}},
      {"Tracepoint=0x124, Type=Stopp", 0, 0x124, 0, 0, {OpWarn + "Stopp"}},
      {"Tracepoint=0x124, Type=2, State=7", 0, 0x124, 0, 0, {OpWarn + "2", StateWarn + "7"}},
      {"Tracepoint=0x124, State=Onn, Type=Stop", 1, 0x124, 0, 0, {StateWarn + "Onn"}},
      {"Tracepoint=0x124,, State=On,", 0, 0x124, 1, 0, {}},
      {"Tracepoint=0x124, state=On, Type", 0, 0x124, 0, 0, {OpWarn.trimmed()}},
      {QStringLiteral("Tracepoint=basic.c:%1").arg(NoCode), 0, NoCodeAddr, 0, NoCode, {}},
      {"Tracepoint=nowhere", 0, ~0ULL, 0, 0, {}},
      {"State=On", 0, ~0ULL, 1, 0, {}},
      {"", 0, ~0ULL, 0, 0, {}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Line.toStdString());
    const TP t = TP_FromUserFileLine(c.Line);
    EXPECT_EQ(c.Op, t.Op);
    EXPECT_EQ(c.Addr, t.Addr);
    EXPECT_EQ(c.State, t.State);
    EXPECT_EQ(c.Line_, t.Line);
    const QStringList Lines = Log.All();
    Log.Clear();
    ASSERT_EQ(c.Log.size(), Lines.size()) << Lines.join('\n').toStdString();
    for (int i = 0; i < Lines.size(); i++)
      EXPECT_TRUE(Lines[i].contains(c.Log[i])) << Lines[i].toStdString();
  }
  // A line without code keeps its line and holds something without an address.
  const TP n = TP_FromText(TP_OP_STOP_TRACE, QStringLiteral("basic.c:%1").arg(NoCode));
  EXPECT_EQ(~0ULL, n.Addr);
  EXPECT_EQ(Basic.FileNo, n.FileNo);
  EXPECT_TRUE(TP_HoldsSomething(n));
  EXPECT_FALSE(TP_HoldsSomething(TP_FromText(0, QStringLiteral("nowhere"))));
  // More than 32 bits is no number: the text is read as a location, the line of the address.
  const TP w = TP_FromText(0, QStringLiteral("0x100000124"));
  EXPECT_NE(0x100000124ULL, w.Addr);
  EXPECT_EQ(w.Line != 0, w.Addr != ~0ULL);
}

// Every line of basic.c: the address of gdb's "info line", the function's name exactly where
// gdb's "info symbol" of that address has no offset.
TEST_F(TpRec, EveryLineWhereGdbPutsIt) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QStringList Commands;
  for (U32 n = 1; n <= _BASIC_LINES; n++) {
    Commands << QStringLiteral("info line basic.c:%1").arg(n) << QStringLiteral("info symbol $_");
  }
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ElfPath, QStringLiteral("main"), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  static const QRegularExpression Starts(QStringLiteral("starts at address (0x[0-9a-f]+)"));
  static const QRegularExpression Symbol(QStringLiteral("^(\\S+)( \\+ \\d+)? in section"));
  int Compared = 0, Named = 0;
  for (U32 n = 1; n <= _BASIC_LINES; n++) {
    SCOPED_TRACE(QStringLiteral("basic.c:%1").arg(n).toStdString());
    const QString Line = Replies[(int)(2 * n - 2)].Output;
    const QRegularExpressionMatch s = Starts.match(Line);
    const TP t = TP_FromText(TP_OP_START_TRACE, QStringLiteral("basic.c:%1").arg(n));
    const U64 Gdb = s.hasMatch() ? s.captured(1).toULongLong(nullptr, 16) : ~0ULL;
    EXPECT_EQ(Gdb, t.Addr) << Line.toStdString();
    if (Gdb == ~0ULL) continue;
    Compared++;
    const QRegularExpressionMatch m = Symbol.match(Replies[(int)(2 * n - 1)].Output);
    ASSERT_TRUE(m.hasMatch()) << Replies[(int)(2 * n - 1)].Output.toStdString();
    const bool AtStart = m.captured(2).isEmpty();
    const QString Display = TP_GetLocationDisplayText(t);
    // Deliberate difference: our function names carry their parameter types, as the
    // preference for signatures asks.
    if (AtStart) {
      EXPECT_TRUE(Display == m.captured(1) || Display.startsWith(m.captured(1) + '('))
          << Display.toStdString() << " / " << m.captured(1).toStdString();
    } else {
      EXPECT_EQ(QStringLiteral("basic.c:%1").arg(n), Display);
    }
    Named += AtStart;
  }
  EXPECT_GT(Compared, 50);
  EXPECT_GT(Named, 5);
}

class TpRecTarget : public BpWinTest {};

// A start tracepoint on the line that calls loop_mem and a stop tracepoint on the next line
// with code, made from their texts, bracket the instruction trace recorded from main to
// test_done: it begins at the start address, ends at the stop address and holds every
// iteration of loop_mem and none of loop_plain. The window finds each by its text.
TEST_F(TpRecTarget, StartAndStopTracepointsBracketTheTrace) {
  ASSERT_TRUE(Load("trace_m3_O1.elf"));
  const TP Start = TP_FromText(TP_OP_START_TRACE, QStringLiteral("trace.c:103"));
  ASSERT_NE(~0ULL, Start.Addr);
  TP Stop = TP_Empty();
  for (U32 n = 104; n < 113 && Stop.Addr == ~0ULL; n++) {
    Stop = TP_FromText(TP_OP_STOP_TRACE, QStringLiteral("trace.c:%1").arg(n));
  }
  ASSERT_NE(~0ULL, Stop.Addr);
  QList<TP> List = {Start, Stop};
  for (TP& t : List)
    t.State = BP_STATE_ON;
  pWin->SetTracepointsOnTarget(List);
  pWin->BreakSet(QStringLiteral("test_done"), BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(2, pWin->GetTPs().size());
  // Lookups by text: by address first, else by source line; the empty record when none.
  struct LOOKUP {
    QString Text;
    U64 Addr;
  };
  const LOOKUP aLookups[] = {
      {"trace.c:103", Start.Addr},
      {QStringLiteral("0x%1").arg(Stop.Addr, 0, 16), Stop.Addr},
      {QStringLiteral("%1").arg(Start.Addr, 0, 16), Start.Addr},
      {TP_GetLocationText(Stop), Stop.Addr},
      {"trace.c:101", ~0ULL},
      {"0x4", ~0ULL},
      {"nowhere", ~0ULL},
  };
  for (const LOOKUP& l : aLookups) {
    const TP t = pWin->GetTPByLocationText(l.Text);
    EXPECT_EQ(l.Addr, t.Addr) << l.Text.toStdString();
    if (l.Addr != ~0ULL) {
      EXPECT_EQ(BP_STATE_ON, t.State) << l.Text.toStdString();
    }
  }
  // The view's stream reads drain the probe's trace buffer into the store as the application
  // does; the test reads the store once they are done.
  ITRACE_Init(1000000, 1000000);
  CViewStreams* pStreams = CViewStreams::GetInstance();
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->StartSimpleInstTraceAsync());
  ASSERT_TRUE(WaitForJob(JT_START_SIMPLE_TRACE, Pos));
  ASSERT_EQ(ELF_ResolveLocationAddr(QStringLiteral("test_done")), RunToHalt());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pStreams->IsTraceUpdating(); }, 30000));
  const U64 n = ITRACE_GetNumInsts();
  ASSERT_GT(n, 0u);
  std::vector<U64> aStored(n);
  CHUNKBUF_Read(ITRACE_GetInstBuffer(), 0, n, aStored.data());
  const std::vector<U32> aPc(aStored.begin(), aStored.end()); // newest first
  EXPECT_EQ(Stop.Addr, aPc.front());
  EXPECT_EQ(Start.Addr, aPc.back());
  const U64 Plain = ELF_ResolveLocationAddr(QStringLiteral("loop_plain"));
  const U64 Mem = ELF_ResolveLocationAddr(QStringLiteral("loop_mem"));
  // The naked loops begin with their bodies.
  ASSERT_NE(~0ULL, Plain);
  ASSERT_NE(~0ULL, Mem);
  bool Ok = false;
  const U64 Count =
      CExpression::EvaluateText(QStringLiteral("loop_mem_count"), CSrcLoc()).GetValueU64(&Ok, true);
  ASSERT_TRUE(Ok);
  EXPECT_EQ((std::ptrdiff_t)Count, std::count(aPc.begin(), aPc.end(), (U32)Mem));
  EXPECT_EQ(0, std::count(aPc.begin(), aPc.end(), (U32)Plain));
}

// The first data breakpoint of a list, or the default record.
TEST_F(TpRecTarget, FirstDataBreakpointOrTheDefault) {
  const CWatchpoint d = CBreakpointWindow::_FirstWPOrDefault({});
  EXPECT_EQ((U32)BP_STATE_UNKNOWN, d.State);
  EXPECT_EQ((U32)AT_WRITE_ONLY, d.AccessType);
  EXPECT_EQ(~0ULL, d.ValueMask);
  EXPECT_EQ(0u, d.Addr);
  CWatchpoint a = WP_Default(), b = WP_Default();
  a.Addr = 0x10;
  b.Addr = 0x20;
  EXPECT_EQ(0x10u, CBreakpointWindow::_FirstWPOrDefault({a, b}).Addr);
}

} // namespace
