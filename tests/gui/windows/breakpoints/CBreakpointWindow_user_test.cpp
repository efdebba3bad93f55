// The breakpoint window's lines of the per-user project file on the simulated board with
// basic_m3_O0.elf: a project with breakpoints of every kind, data breakpoints, tracepoints and
// a vector catch mask written to a real user file, closed and opened again; the old lines kept
// while breakpoint saving is off; lines wrapped in quotes.
#include <gtest/gtest.h>

#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <vector>

#include "bpwin_fixture.h"
#include "core/const.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CUserFile.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "symbols/symdb.h"
#include "tests/symbols/log_capture.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"

namespace {

class BpUserFile : public BpCmd {
protected:
  void SetUp() override {
    BpCmd::SetUp();
    SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0);
    pWin->show();
  }
  QString LineText(U32 n) const {
    return QStringLiteral("\"%1:%2\"").arg(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c"))).arg(n);
  }
  // What the device and the window hold, one text per record.
  QString Snapshot() {
    pWin->Refresh();
    QStringList l;
    std::vector<BP> aBP(DEVBP_LIST_SIZE);
    const I32 nBP = pDevice->GetBreakpoints(aBP.data());
    for (I32 i = 0; i < nBP; i++) {
      l << QStringLiteral("device bp %1 %2 %3")
               .arg(aBP[i].Addr, 0, 16)
               .arg(aBP[i].State)
               .arg(aBP[i].Type);
    }
    l.sort(); // the device's list order is its own
    for (const CWatchpoint& w : pWin->GetWPs())
      l << "device wp " + WP_GetUserFileLine(w);
    for (const TP& t : pWin->GetTPs())
      l << "device tp " + TP_GetUserFileLine(t);
    for (const CBreakpoint& b : pWin->GetBPs(true))
      l << "bp " + b.ToUserFileText();
    CBreakpointsDataModel& m = pWin->GetDataModel();
    for (int r = 0; r < m.rowCount(); r++) {
      QStringList Cells;
      for (int c = 0; c < m.columnCount(); c++)
        Cells << m.index(r, c).data(ROLE_EXPORT_TEXT).toString();
      l << "row " + Cells.join('|') +
               QString::number(m.index(r, 0).data(Qt::CheckStateRole).toInt());
    }
    l << QStringLiteral("mask %1").arg(pWin->VectorCatchMask);
    return l.join('\n');
  }
};

// Every kind of record survives a close and a reopen of the project through the file.
TEST_F(BpUserFile, ProjectRoundTrip) {
  const U64 Sort = ELF_ResolveLocationAddr(QStringLiteral("sort"));
  EXPECT_EQ(QString(), Run("Break.SetOnSrc(" + LineText(194) + ")"));
  EXPECT_EQ(QString(), Run("Break.SetOnSrc(" + LineText(150) + ")"));
  EXPECT_EQ(QString(), Run("Break.DisableOnSrc(" + LineText(150) + ")"));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(0x%1)").arg(Sort, 0, 16)));
  CBreakpoint b = pWin->GetBPBySrcLoc(Loc(QStringLiteral("basic.c:194")));
  ASSERT_TRUE(b.Loc.IsValid());
  b.Condition = QStringLiteral("max(i, 2) == 5");
  b.TaskName = QStringLiteral("Idle");
  b.SkipCount = 3;
  b.ReloadSkip = true;
  b.ConsoleMsg = QStringLiteral("Hit, again");
  b.PopupMsg = QStringLiteral("Stop");
  b.ScriptCallback = QStringLiteral("OnHit");
  pWin->EditBP(b);
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnSymbol(g_int, AT_READ_WRITE)")));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnData(0x20000100, 3, AT_READ_ONLY)")));
  EXPECT_EQ(QString(), Run("Trace.SetPoint(Start, " + LineText(194) + ")"));
  EXPECT_EQ(QString(), Run(QStringLiteral("Trace.SetPoint(Stop, \"0x%1\")").arg(Sort, 0, 16)));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetVectorCatch(5)")));
  const QString Before = Snapshot();

  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("basic.ydebug.user"));
  ASSERT_TRUE(CUserFile::Write(Path, pWin->GetUserConfigStr(CUserFile()).split('\n')));
  // Closed: nothing left on the target.
  pWin->Clear();
  pWin->WriteVectorCatchAsync(0);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(QStringLiteral("mask 0"), Snapshot());
  // Opened again.
  pWin->ConfigureUser(CUserFile(Path));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Before.toStdString(), Snapshot().toStdString());
  const CBreakpoint r = pWin->GetBPBySrcLoc(b.Loc);
  EXPECT_EQ(b.Condition, r.Condition);
  EXPECT_EQ(b.ConsoleMsg, r.ConsoleMsg);
  BP e = {};
  pDevice->GetBreakpoint(CBreakpointWindow::GetSrcLocCodeAddrs(b.Loc).value(0), &e);
  EXPECT_TRUE(e.InUse);
  EXPECT_EQ(1, (int)e.HasCondition);
}

// Breakpoint saving off: the file's own lines stay byte for byte, whatever is set now.
TEST_F(BpUserFile, SavingOffKeepsTheOldLines) {
  EXPECT_EQ(QString(), Run("Break.SetOnSrc(" + LineText(194) + ")"));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnData(0x20000100)")));
  const QStringList Old = {
      QStringLiteral("Breakpoint=0x00000100, State=BP_STATE_DISABLED , Condition=\"a, b\""),
      QStringLiteral("DataBreakpoint=0x20000200,AccessType=AT_READ_ONLY"),
      QStringLiteral("Tracepoint=0x00000104, Type=TP_OP_STOP_TRACE"),
  };
  const CUserFile File = CUserFile::FromText(QStringLiteral("x.ydebug.user"),
                                             QStringLiteral("OpenWindow=Other\n") + Old.join('\n'));
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_BREAKPOINTS);
  const QStringList Lines = pWin->GetUserConfigStr(File).split('\n');
  ASSERT_GE(Lines.size(), 3);
  EXPECT_EQ(Old, Lines.mid(0, 3));
  for (const QString& l : Lines.mid(3))
    EXPECT_FALSE(l.startsWith(QLatin1String("Breakpoint")) || l.startsWith(QLatin1String("Data")))
        << l.toStdString();
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0);
  const QString Now = pWin->GetUserConfigStr(File);
  EXPECT_FALSE(Now.contains(Old[0])) << Now.toStdString();
  EXPECT_TRUE(Now.contains(QLatin1String("DataBreakpoint=0x20000100"))) << Now.toStdString();
}

// A line in one pair of quotes reads as the line itself; lines without a usable record are
// dropped; "VectorCatchIndexMask" reaches the target.
TEST_F(BpUserFile, LinesReadLikeTheirUnquotedText) {
  const U64 Sort = ELF_ResolveLocationAddr(QStringLiteral("sort"));
  struct ROW {
    QString Line; // the file's line
    int nBPs;     // address breakpoints after it
    int nWPs;     // data breakpoints after it
    int nTPs;     // tracepoints after it
  };
  const QString A = QStringLiteral("0x%1").arg(Sort, 8, 16, QLatin1Char('0'));
  const ROW aRows[] = {
      {"\"Breakpoint=" + A + ", State=BP_STATE_ON\"", 1, 0, 0},
      {"\"DataBreakpoint=0x20000100, AccessType=AT_READ_ONLY, State=BP_STATE_ON\"", 1, 1, 0},
      {"\"Tracepoint=" + A + ", Type=TP_OP_STOP_TRACE, State=BP_STATE_ON\"", 1, 1, 1},
      {QStringLiteral("Breakpoint=, State=BP_STATE_ON"), 1, 1, 1},
      {QStringLiteral("DataBreakpoint=nowhere_at_all"), 1, 1, 1},
      {QStringLiteral("Tracepoint="), 1, 1, 1},
  };
  QStringList Lines;
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.Line.toStdString());
    Lines << r.Line;
    pWin->Clear();
    ASSERT_TRUE(Settle());
    pWin->ConfigureUser(CUserFile::FromText(QStringLiteral("x.ydebug.user"), Lines.join('\n')));
    ASSERT_TRUE(Settle());
    pWin->Refresh();
    EXPECT_EQ(r.nBPs, pWin->GetBPs(true).size());
    EXPECT_EQ(r.nWPs, pWin->GetWPs().size());
    EXPECT_EQ(r.nTPs, pWin->GetTPs().size());
  }
  EXPECT_EQ(Sort, pWin->GetBPs(true).value(0).Addr);
  EXPECT_EQ((U32)AT_READ_ONLY, pWin->GetWPs().value(0).AccessType);
  EXPECT_EQ((U8)TP_OP_STOP_TRACE, pWin->GetTPs().value(0).Op);
  EXPECT_TRUE(pWin->SetUserSetting(QStringLiteral("VectorCatchIndexMask"), QStringLiteral("5")));
  EXPECT_EQ(5u, pWin->VectorCatchMask);
  EXPECT_EQ(QStringLiteral("5"),
            pWin->GetUserSettingValueStr(USER_SETTING_VECTOR_CATCH_INDEX_MASK));
  EXPECT_TRUE(pWin->SetUserSetting(QStringLiteral("VectorCatchIndexMask"), QStringLiteral("x")));
  EXPECT_EQ(0u, pWin->VectorCatchMask);
}

// A file with more breakpoint lines than the device's list holds: the first ones are set, one
// job each, and the rest are left without a job or a wait, told once in the log.
TEST_F(BpUserFile, MoreLinesThanTheListHolds) {
  const U64 Main = ELF_ResolveLocationAddr(QStringLiteral("main"));
  QStringList Lines;
  for (int i = 0; i < DEVBP_LIST_SIZE + 44; i++) {
    Lines << QStringLiteral("Breakpoint=0x%1, State=BP_STATE_DISABLED")
                 .arg(Main + 2 * (U64)i, 8, 16, QLatin1Char('0'));
  }
  const size_t Pos = aRecCalls.size();
  CLogCapture Log;
  pWin->ConfigureUser(CUserFile::FromText(QStringLiteral("x.ydebug.user"), Lines.join('\n')));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(
      QStringList{QStringLiteral("User file: 44 breakpoints beyond the first 256 were not set")},
      Log.Warnings().filter(QStringLiteral("User file")))
      << Log.All().join('\n').toStdString();
  EXPECT_EQ(DEVBP_LIST_SIZE, CountJobs("JT_SET_BP", Pos));
  pWin->Refresh();
  EXPECT_LE(pWin->GetBPs(true).size(), DEVBP_LIST_SIZE);
  EXPECT_FALSE(pWin->GetBPByAddr(Main + 2 * DEVBP_LIST_SIZE).HoldsSomething());
}

// One instruction or data item of arm-none-eabi-objdump -d.
struct DASM_LINE {
  U64 Addr;    // its address
  bool IsData; // a .word, .short or .byte item
};

QList<DASM_LINE> _Objdump(const QString& Elf) {
  QProcess p;
  p.start(QStringLiteral("arm-none-eabi-objdump"), {QStringLiteral("-d"), Elf});
  QList<DASM_LINE> Lines;
  if (!p.waitForFinished(30000)) return Lines;
  static const QRegularExpression Row(QStringLiteral("^\\s*([0-9a-f]+):\\t[0-9a-f ]+\\t(\\S+)"));
  for (const QString& l : QString::fromLatin1(p.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch m = Row.match(l);
    if (m.hasMatch()) {
      Lines.append({m.captured(1).toULongLong(nullptr, 16), m.captured(2).startsWith('.')});
    }
  }
  return Lines;
}

U64 _NmAddr(const QString& Elf, const char* sName) {
  QProcess p;
  p.start(QStringLiteral("arm-none-eabi-nm"), {Elf});
  if (!p.waitForFinished(30000)) return ~0ULL;
  for (const QString& l : QString::fromLatin1(p.readAllStandardOutput()).split('\n')) {
    const QStringList Parts = l.split(' ', Qt::SkipEmptyParts);
    if (Parts.size() == 3 && Parts[2] == QLatin1String(sName))
      return Parts[0].toULongLong(nullptr, 16);
  }
  return ~0ULL;
}

class BpReResolve : public BpUserFile {
protected:
  // The program file and its source in the temporary folder, as a build leaves them.
  void Install(const char* sElf, const char* sSource) {
    QFile::remove(Elf);
    QFile::remove(Src);
    ASSERT_TRUE(QFile::copy(ORACLE_Firmware(sElf), Elf));
    ASSERT_TRUE(QFile::copy(ORACLE_Firmware(sSource), Src));
    LoadFirmware(sElf);
    ELF_Close();
    ASSERT_EQ(0, ELF_Open(Elf));
    CExpression::InstallSrcLocServices();
    ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")), Src);
    ElfPath = Elf;
  }
  QTemporaryDir Dir;
  QString Elf = Dir.filePath(QStringLiteral("basic.elf"));
  QString Src = Dir.filePath(QStringLiteral("basic.c"));
};

// A rebuild with two lines inserted near the top and line 194 changed, opened at the same path:
// every record is set where gdb, objdump and nm place it in the new build.
TEST_F(BpReResolve, RebuildMovesEveryRecord) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QMainWindow Main;
  Install("basic_m3_O0.elf", "basic.c");
  CSourceWindow* pSource = CSourceWindow::GetInstance(&Main); // the lines' texts
  pSource->Open(Src);
  pWin->OnProgramFileOpened(Elf);
  const QList<DASM_LINE> Old = _Objdump(Elf);
  U64 InData = ~0ULL;
  for (const DASM_LINE& l : Old) {
    if (l.IsData && l.Addr > ELF_ResolveLocationAddr(QStringLiteral("main"))) {
      InData = l.Addr;
      break;
    }
  }
  ASSERT_NE(~0ULL, InData);
  const U32 aLines[] = {78, 150, 194}; // 194 changes
  for (U32 n : aLines)
    EXPECT_EQ(QString(), Run("Break.SetOnSrc(" + LineText(n) + ")"));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(0x%1)").arg(InData, 0, 16)));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnSymbol(g_int, AT_READ_WRITE)")));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnData(0x20000100)")));
  EXPECT_EQ(QString(), Run("Trace.SetPoint(Start, " + LineText(150) + ")"));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetVectorCatch(5)")));
  pWin->Refresh();
  ASSERT_EQ(4, pWin->GetBPs(true).size());
  for (U32 n : aLines)
    ASSERT_FALSE(pWin->GetBPBySrcLoc(Loc(QStringLiteral("basic.c:%1").arg(n))).Source.isEmpty());

  Install("rebuilt/basic_m3_O0_moved.elf", "rebuilt/basic_moved.c");
  // A source window that has read the rebuilt file.
  delete pSource;
  pSource = CSourceWindow::GetInstance(&Main);
  pSource->Open(Src);
  const size_t Pos = aRecCalls.size();
  pWin->OnProgramFileOpened(Elf);
  ASSERT_TRUE(Settle());
  pWin->Refresh();
  const U32 FileNo = ELF_GetSrcFileNo("basic.c");
  for (U32 n : aLines) {
    SCOPED_TRACE(n);
    QString Why;
    const QList<U64> Gdb = GdbBreakAddrs(Elf, n + 2, &Why);
    ASSERT_FALSE(Gdb.isEmpty()) << Why.toStdString();
    const CBreakpoint b = pWin->GetBPBySrcLoc(CSrcLoc(FileNo, n + 2));
    EXPECT_EQ(n == 194 ? BP_STATE_DISABLED : BP_STATE_ON, b.State);
    EXPECT_FALSE(pWin->GetBPBySrcLoc(CSrcLoc(FileNo, n)).HoldsSomething());
    BP e = {};
    pDevice->GetBreakpoint(Gdb[0], &e);
    EXPECT_TRUE(e.InUse);
    EXPECT_EQ(n == 194 ? (U32)BP_STATE_DISABLED : (U32)BP_STATE_ON, e.State);
  }
  // The address now in data (or not an instruction start) moves to the next instruction.
  const QList<DASM_LINE> New = _Objdump(Elf);
  U64 Expected = InData;
  for (int i = 0; i < New.size(); i++) {
    if (New[i].Addr < InData) continue;
    if (New[i].Addr == InData && !New[i].IsData) break;
    if (New[i].Addr > InData && !New[i].IsData) {
      Expected = New[i].Addr;
      break;
    }
  }
  EXPECT_TRUE(pWin->GetBPByAddr(Expected).HoldsSomething())
      << std::hex << InData << " " << Expected;
  // Only the data breakpoint on a symbol comes back, at the symbol's new address.
  ASSERT_EQ(1, pWin->GetWPs().size());
  EXPECT_EQ(_NmAddr(Elf, "g_int"), pWin->GetWPs()[0].Addr);
  EXPECT_NE(_NmAddr(ORACLE_Firmware("basic_m3_O0.elf"), "g_int"), pWin->GetWPs()[0].Addr);
  ASSERT_EQ(1, pWin->GetTPs().size());
  EXPECT_EQ(152u, pWin->GetTPs()[0].Line);
  QString Why;
  EXPECT_EQ(GdbBreakAddrs(Elf, 152, &Why).value(0), pWin->GetTPs()[0].Addr);
  EXPECT_GE(CountJobs("JT_WRITE_VECTOR_CATCH", Pos), 1);
  EXPECT_EQ(5u, pWin->VectorCatchMask);
  delete pSource;
}

} // namespace
