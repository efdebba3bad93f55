// The trace window over the firmware's symbols without a target: reads are fed through the
// view's trace-read completion (CViewStreams), as the device delivers them, with addresses of the
// functions that arm-none-eabi-nm -S lists for the ELF file.
#pragma once

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <ostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/itrace.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/symdb.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/support/test_print.h"

inline void PrintTo(const QStringList& l, std::ostream* pOut) {
  *pOut << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

// The window's internals the tests drive.
struct TRACEWIN_PEEK {
  static void DropOldest(CInstTraceWindow* p, U64 n) { p->_DropOldest(n); }
  static I32 FindRow(CInstTraceWindow* p, I64 v, bool ByInst) { return p->_FindRow(v, ByInst); }
  static I32 RowYPos(CInstTraceWindow* p, I32 Row) { return p->_GetRowYPos(Row); }
  static I32 RowHeight(CInstTraceWindow* p, I32 Row) { return p->_GetRowHeight(Row); }
  static const TRACE_ROW* Row(CInstTraceWindow* p, I32 Row) { return p->_GetRow(Row); }
  static QString FuncName(CInstTraceWindow* p, I32 Row) { return p->_GetRowFuncName(Row); }
  static void SetCollapseNewRows(CInstTraceWindow* p, bool On) { p->m_CollapseNewRows = On; }
  static I32 PinnedRow(CInstTraceWindow* p) { return p->_FindPinnedRow(); }
  static bool IsRowExpanded(CInstTraceWindow* p, I32 Row) { return p->_IsRowExpanded(Row); }
  static void SetTimestampWidth(CInstTraceWindow* p, int w) { p->m_TimestampWidth = w; }
  // A read after a stop that continues the newest block, in the store and the model.
  static void FeedContinuing(CInstTraceWindow* p, std::vector<U64> a, I32 Type) {
    U64 Dropped = 0;
    const U64 n = ITRACE_AddInsts(a.size(), a.data(), 0, nullptr, true, true, Type, &Dropped);
    p->_AddTraceData((U32)n, a.data(), true, true, Type, Dropped);
  }
};

// A function of the ELF file as nm -S gives it.
struct NM_FUNC {
  U64 Start = 0;
  U64 Size = 0;
};

inline std::map<std::string, NM_FUNC> TRACE_NmFuncs(const std::string& sElf) {
  std::map<std::string, NM_FUNC> Out;
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm -S " + sElf));
  for (std::string sLine; std::getline(Nm, sLine);) {
    std::istringstream Line(sLine);
    std::string sAddr, sSize, sKind, sName;
    if (!(Line >> sAddr >> sSize >> sKind >> sName)) continue;
    if (sKind != "T" && sKind != "t") continue;
    Out[sName] = {std::stoull(sAddr, nullptr, 16), std::stoull(sSize, nullptr, 16)};
  }
  return Out;
}

// The display from the oldest instruction to index 1; each row's instructions are checked to
// lie in the range of the function the row names.
inline std::vector<U64> TRACE_ShownInFunctions(CInstTraceWindow* pWin,
                                               const std::map<std::string, NM_FUNC>& Funcs) {
  std::vector<U64> aShown;
  for (I64 i = pWin->GetTotalInstCount() - 1; i >= 1; i--)
    aShown.push_back(pWin->GetInstAddr(i));
  for (I32 Row = 1; Row < pWin->GetRowCount(); Row++) {
    const QString Name = TRACEWIN_PEEK::FuncName(pWin, Row).section(QLatin1Char('('), 0, 0);
    const auto it = Funcs.find(Name.toStdString());
    EXPECT_TRUE(it != Funcs.end()) << Name.toStdString();
    if (it == Funcs.end()) continue;
    const NM_FUNC f = it->second;
    for (I32 k = 0; k < pWin->GetRowInstCount(Row); k++) {
      const U64 a = pWin->GetInstAddr(pWin->GetRowInstIdx(Row) + k);
      EXPECT_TRUE(a >= f.Start && a < f.Start + f.Size) << Name.toStdString() << " " << a;
    }
  }
  return aShown;
}

class TraceWindowTest : public ::testing::Test {
public:
  static constexpr const char* kElf = "trace_m3_O1.elf";
  void SetUp() override {
    TEST_App("trace_tests");
    ITRACE_Init(10000000, 1000000);
    Elf = TEST_FirmwarePath(kElf);
    ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
    Funcs = TRACE_NmFuncs(Elf);
    ASSERT_TRUE(Funcs.count("main") && Funcs.count("prof_sum") && Funcs.count("loop_plain"));
    pWin = CInstTraceWindow::GetInstance();
    pWin->resize(600, 400);
    pWin->show();
    pWin->Clear();
    TRACEWIN_PEEK::SetCollapseNewRows(pWin, false); // as a test that collapsed all left it
  }
  void TearDown() override {
    if (pWin) pWin->Clear();
    ITRACE_Exit();
    ELF_Close();
  }
  // An address inside a function: its start plus Offset (even).
  U64 In(const char* sFunc, U64 Offset = 0) const { return Funcs.at(sFunc).Start + Offset; }
  // One completed read: NumRead addresses of a request of NumRequested (NumRead when 0).
  void Feed(const std::vector<U64>& aAddrs, bool NewRun, I32 HaltReason = 2, U32 NumRequested = 0) {
    std::vector<U64> a = aAddrs;
    const U32 n = (U32)a.size();
    CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(
        NumRequested ? NumRequested : n, (I32)n, HaltReason, NewRun ? 1 : 0, a.data(), nullptr, 0);
  }
  // The rows' function names without their parameter lists, newest first.
  QStringList RowNames() {
    QStringList Out;
    for (I32 r = 0; r < pWin->GetRowCount(); r++)
      Out << TRACEWIN_PEEK::FuncName(pWin, r).section(QLatin1Char('('), 0, 0);
    return Out;
  }

  std::string Elf;
  std::map<std::string, NM_FUNC> Funcs;
  CInstTraceWindow* pWin = nullptr;
};
