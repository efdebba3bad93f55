// The debug snapshot commands through the main window on the simulated board: a save of a
// halted session, a disconnect and a load through the console; the item commands of the
// snapshot hooks with their edge cases; the snapshot-loaded signal after a load.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/CMainWindow.h"
#include "app/CSnapshotDialog.h"
#include "app/CSnapshotItem.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/snapshot.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/devconfig.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/values/values_oracle.h"

namespace {

CMainWindow* _Main() {
  return TEST_MainWindow("app_snapshot_cmd_test");
}

CDevice* _Device() {
  return CDevice::GetInstance();
}

std::string _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args).toStdString();
}

I64 _Value(const char* sCommand) {
  return ACTION_GetResultValue(ACTION_FindByCommandName(sCommand));
}

// A console line run as the user types it; the command's result text.
std::string _Console(const QString& Line, const char* sCommand) {
  CMDECHO_ExecuteCommand(Line);
  return ACTION_GetResultText(ACTION_FindByCommandName(sCommand)).toStdString();
}

QString _Hex(U64 v) {
  return QStringLiteral("0x") + QString::number(v, 16);
}

// Target memory as Target.ReadMemory answers, in hex; empty when it fails.
std::string _Mem(U64 Addr, U32 n) {
  if (!_Run("Target.ReadMemory", {_Hex(Addr), QString::number(n)}).empty()) return std::string();
  return ACTION_GetResultData(ACTION_FindByCommandName("Target.ReadMemory")).toHex().toStdString();
}

// The Core rows of the first register window, R0 to xPSR: "name=value" each, as its data
// model reads them; "name=?" for a value it cannot give.
QStringList _CoreRows() {
  CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  QStringList Rows;
  for (int Id = 0; Id <= 16; Id++) {
    U64 v = 0;
    const bool Ok = pWindow->ReadRegisterValue((U32)Id, &v);
    Rows << pWindow->GetRegisterNames(Id).value(0) + "=" + (Ok ? _Hex(v) : QStringLiteral("?"));
  }
  return Rows;
}

// The snapshot's content as the reader walks it.
QStringList _Walk(const QString& File) {
  QProcess p;
  p.start(QStringLiteral("sh"),
          {QStringLiteral("-c"), QStringLiteral("xz --format=lzma -dc '%1' | python3 '%2'")
                                     .arg(File, QStringLiteral(SNAPSHOT_READER))});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {QStringLiteral("walk failed")};
  return QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A small peripheral in RAM: two adjacent words, a gap, a half-word register.
const U32 _Periph = 0x20003000;
const char _sSvd[] = R"(<?xml version="1.0" encoding="utf-8"?>
<device><name>SNAPDEV</name><width>32</width><size>32</size>
<peripherals><peripheral><name>SNAPP</name><baseAddress>0x20003000</baseAddress>
<registers>
<register><name>SNAPA</name><addressOffset>0x0</addressOffset><size>32</size></register>
<register><name>SNAPB</name><addressOffset>0x4</addressOffset><size>32</size></register>
<register><name>SNAPH</name><addressOffset>0x10</addressOffset><size>16</size></register>
</registers></peripheral></peripherals></device>
)";

// The project: its save hook adds a CPU register and the peripheral's registers.
const char _sHookProject[] = "void OnSnapshotSave (void) {\n"
                             "  Snapshot.SaveReg (\"R4\");\n"
                             "  Snapshot.SaveReg (\"SNAPP\");\n"
                             "}\n";

class SnapshotCommands : public testing::Test {
protected:
  void SetUp() override {
    _Main();
    ORACLE_SKIP_WITHOUT_TOOLS();
    Elf = ORACLE_Firmware("basic_m3_O0.elf");
    ASSERT_TRUE(TEST_HaltAtMainWithRegisters(
        _Main(), "basic_m3_O0.elf", TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml", &Main));
  }
  void TearDown() override {
    CSnapshotItem::ClearLists();
    if (_Device()->IsConnected()) Stop();
    ELF_Close();
    TEST_CloseProgram();
  }
  void Stop() { EXPECT_TRUE(TEST_StopSession(_Main())); }
  QTemporaryDir Dir;
  QString Elf;
  U64 Main = 0;
};

} // namespace

// Saved halted, loaded disconnected: .data from the memory image cache and the Core rows are
// what they were; 0x7F leaves every optional section out; a missing file; a cancelled save.
TEST_F(SnapshotCommands, SaveDisconnectLoadThroughTheConsole) {
  const CAddrRange Data = ORACLE_Section(Elf, ".data");
  ASSERT_GT(Data.Size, 0u);
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
  pDialog->GetRegionDialog()->RemoveAllRegions();
  pDialog->GetRegionDialog()->AddRegion(".data", Data.Start, Data.Size);
  const QStringList ReadData = {_Hex(Data.Start), QString::number(Data.Size)};
  ASSERT_EQ(_Run("Target.ReadMemory", ReadData), "");
  const QByteArray Saved = ACTION_GetResultData(ACTION_FindByCommandName("Target.ReadMemory"));
  ASSERT_EQ((U64)Saved.size(), Data.Size);
  QStringList Rows;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Rows = _CoreRows();
        return Rows.value(15).endsWith("=" + _Hex(Main)) && Rows.filter("=?").isEmpty();
      },
      20000))
      << Rows.join(' ').toStdString();
  const QString File = Dir.filePath("session.ysnap");
  const QString Bare = Dir.filePath("bare.ysnap");
  EXPECT_EQ(_Console("Debug.SaveSnapshot (\"" + File + "\", 0)", "Debug.SaveSnapshot"), "");
  EXPECT_EQ(_Value("Debug.SaveSnapshot"), 1);
  EXPECT_EQ(_Console("Debug.SaveSnapshot (\"" + Bare + "\", 0x7F)", "Debug.SaveSnapshot"), "");
  pDialog->GetRegionDialog()->RemoveAllRegions();

  const QStringList Walk = _Walk(Bare);
  EXPECT_EQ(Walk.filter(QRegularExpression("^(section (trace|counts|samples)|text|item)")),
            QStringList())
      << Walk.join('|').toStdString();
  EXPECT_EQ(Walk.value(Walk.size() - 1), "end") << Walk.join('|').toStdString();
  const QStringList Full = _Walk(File);
  EXPECT_EQ(Full.filter(QRegularExpression("^item 0x1 " + _Hex(Data.Start) + " ")).size(), 1)
      << Full.join('|').toStdString();

  Stop();
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  EXPECT_EQ(_Console("Debug.LoadSnapshot (\"" + File + "\")", "Debug.LoadSnapshot"), "");
  EXPECT_EQ(_Value("Debug.LoadSnapshot"), 1);
  EXPECT_EQ(_Run("Target.ReadMemory", ReadData), "");
  EXPECT_EQ(ACTION_GetResultData(ACTION_FindByCommandName("Target.ReadMemory")).toHex(),
            Saved.toHex());
  QStringList Loaded;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Loaded = _CoreRows();
        return Loaded == Rows;
      },
      20000))
      << Loaded.join(' ').toStdString() << "\nwant " << Rows.join(' ').toStdString();

  // the failures
  EXPECT_EQ(_Run("Debug.LoadSnapshot", {Dir.filePath("missing.ysnap")}).rfind("File not found", 0),
            0u);
  EXPECT_EQ(_Value("Debug.LoadSnapshot"), -1);
  // a cancelled save dialog (queued: the dialog shows from inside its own show event)
  CPromptAnswerer Prompts;
  Prompts.Push({[](QDialog* d) {
                  QMetaObject::invokeMethod(d, "OnButtonCancelClicked", Qt::QueuedConnection);
                },
                false,
                {},
                {},
                0,
                0,
                false});
  EXPECT_EQ(_Run("Debug.SaveSnapshot", {"", "0"}), "");
  EXPECT_EQ(_Value("Debug.SaveSnapshot"), 2);
  EXPECT_EQ(Prompts.Last().Title, "Save Debug Snapshot");
}

// The items of the save hook are saved; after the load the Snapshot commands read them, write
// them back, and the timeline's hold ends with the snapshot-loaded signal.
TEST_F(SnapshotCommands, ItemCommandsAndTheirEdgeCases) {
  const QString Svd = Dir.filePath("snap.svd");
  QFile s(Svd);
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  s.write(_sSvd);
  s.close();
  ASSERT_EQ(_Run("Project.AddSvdFile", {Svd}), "");
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return !CRegisterWindow::GetInstance(0)->GetRegisterMemRanges("SNAPP").isEmpty() &&
               CRegisterWindow::GetInstance(0)->HasCpuRegisters();
      },
      20000));
  // the peripheral's words: 11223344 55667788, the half-word register 0xBEEF, 0x99 after it
  ASSERT_EQ(_Run("Target.WriteU32", {_Hex(_Periph), "0x11223344"}), "");
  ASSERT_EQ(_Run("Target.WriteU32", {_Hex(_Periph + 4), "0x55667788"}), "");
  ASSERT_EQ(_Run("Target.WriteU32", {_Hex(_Periph + 0x10), "0x9999BEEF"}), "");
  ASSERT_EQ(_Run("Target.SetReg", {"R4", "0x4444"}), "");
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return _Run("Target.GetReg", {"R4"}).empty() && _Value("Target.GetReg") == 0x4444; },
      20000));

  const auto Items = [] {
    QStringList l;
    for (const CSnapshotItem& i : CSnapshotItem::GetItemList())
      l << QStringLiteral("%1 %2 %3").arg(i.Flags).arg(_Hex(i.Addr)).arg(i.Size);
    return l;
  };
  // the SaveReg rows: a peripheral, a memory-mapped register, a CPU register, a wrong name
  CSnapshotItem::ClearLists();
  EXPECT_EQ(_Run("Snapshot.SaveReg", {"SNAPP"}), "");
  EXPECT_EQ(Items(), QStringList({"10 0x20003000 8", "10 0x20003010 2"}));
  CSnapshotItem::ClearLists();
  EXPECT_EQ(_Run("Snapshot.SaveReg", {"SNAPH"}), "");
  EXPECT_EQ(Items(), QStringList({"12 0x20003010 4", "10 0x20003010 2"}));
  CSnapshotItem::ClearLists();
  EXPECT_EQ(_Run("Snapshot.SaveReg", {"R4"}), "");
  EXPECT_EQ(Items(), QStringList({"12 0x4 4"}));
  CSnapshotItem::ClearLists();
  EXPECT_EQ(_Run("Snapshot.SaveReg", {"NoSuchReg"}), "Invalid parameter");
  EXPECT_EQ(Items(), QStringList());

  // the U32 rows on a little-endian target
  CWarningsDialog* pWarnings = CSnapshotDialog::GetInstance()->GetWarningsDialog();
  ASSERT_NE(pWarnings, nullptr);
  pWarnings->ClearWarnings();
  const U32 A = 0x20003020;
  EXPECT_EQ(_Run("Snapshot.SaveU32", {_Hex(A), "1234ABCD"}), "");
  ASSERT_EQ(CSnapshotItem::GetDataList().size(), 1);
  EXPECT_EQ(CSnapshotItem::GetDataList()[0].toHex(), "cdab3412");
  EXPECT_EQ(Items(), QStringList({"9 0x20003020 4"}));
  EXPECT_EQ(_Run("Snapshot.ReadU32", {_Hex(A + 2)}),
            "snapshot does not contain 32 bit integer value @ " + _Hex(A + 2).toStdString());
  EXPECT_EQ(_Value("Snapshot.ReadU32"), -1);
  EXPECT_EQ(pWarnings->GetWarnings(),
            QStringList({"snapshot does not contain 32 bit integer value @ " + _Hex(A + 2)}));
  EXPECT_EQ(_Run("Snapshot.ReadU32", {_Hex(A)}), "");
  EXPECT_EQ(_Value("Snapshot.ReadU32"), 0x1234ABCD);
  EXPECT_EQ(_Run("Snapshot.SaveU32", {_Hex(A), "12G4"}), "Invalid parameter");
  EXPECT_EQ(_Run("Snapshot.SaveU32", {"zz", "1"}), "Invalid parameter");
  EXPECT_EQ(_Run("Snapshot.ReadU32", {"zz"}), "Invalid parameter");
  EXPECT_EQ(CSnapshotItem::GetItemList().size(), 1);
  EXPECT_EQ(pWarnings->GetWarnings().size(), 1); // message 35 has no warning row
  EXPECT_EQ(_Run("Snapshot.LoadU32", {_Hex(A)}), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return _Mem(A, 4) == "cdab3412"; }, 20000)) << _Mem(A, 4);

  // a save through the hook of the project, a changed target, a load
  const QString Project = Dir.filePath("hooks.ydebug");
  QFile f(Project);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(_sHookProject);
  f.close();
  ASSERT_EQ(PROJSCRIPT_Load(QString::fromLatin1(_sHookProject)), 0);
  ASSERT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_SNAPSHOT_SAVE));
  const QString File = Dir.filePath("items.ysnap");
  pWarnings->ClearWarnings(); // else the save's diagnostics show them
  ASSERT_EQ(_Run("Debug.SaveSnapshot", {File, "0x7D"}), ""); // registers only
  EXPECT_EQ(Items().filter(QRegularExpression("^1[02] ")),
            QStringList({"12 0x4 4", "10 0x20003000 8", "10 0x20003010 2"}));
  const QStringList Walk = _Walk(File);
  EXPECT_EQ(Walk.filter(QRegularExpression("^item 0x(A|C) ")).size(), 3)
      << Walk.join('|').toStdString();

  ASSERT_EQ(_Run("Target.SetReg", {"R4", "0x1"}), "");
  ASSERT_EQ(_Run("Target.WriteU32", {_Hex(_Periph + 0x10), "0x99990000"}), "");
  QSignalSpy Loaded(_Main(), SIGNAL(DebugSnapshotLoaded()));
  ASSERT_EQ(_Run("Debug.LoadSnapshot", {File}), "");
  pWarnings->ClearWarnings();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Loaded.count() == 1; }, 20000));
  // ReadReg of the half-word register: its two bytes only
  EXPECT_EQ(_Run("Snapshot.ReadReg", {"SNAPH"}), "");
  EXPECT_EQ(_Value("Snapshot.ReadReg"), 0xBEEF);
  EXPECT_EQ(_Run("Snapshot.ReadReg", {"R4"}), "");
  EXPECT_EQ(_Value("Snapshot.ReadReg"), 0x4444);
  EXPECT_EQ(_Run("Snapshot.ReadReg", {"R5"}), "snapshot does not contain data for register R5");
  EXPECT_EQ(_Run("Snapshot.LoadReg", {"R5"}), "snapshot does not contain data for register R5");
  // LoadReg writes R4 and the half-word back to the target
  EXPECT_EQ(_Run("Snapshot.LoadReg", {"R4"}), "");
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return _Run("Target.GetReg", {"R4"}).empty() && _Value("Target.GetReg") == 0x4444; },
      20000))
      << _Value("Target.GetReg");
  EXPECT_EQ(_Run("Snapshot.LoadReg", {"SNAPH"}), "");
  EXPECT_TRUE(QTest::qWaitFor([] { return _Mem(_Periph + 0x10, 4) == "efbe9999"; }, 20000))
      << _Mem(_Periph + 0x10, 4);
  EXPECT_EQ(Loaded.count(), 1);
}

// Big-endian (configured while disconnected; the simulated board answers its own byte order
// while connected): ReadU32 answers as the target sees it and LoadU32 writes the stored bytes
// back into the memory image cache.
TEST_F(SnapshotCommands, BigEndianU32) {
  Stop();
  ASSERT_EQ(_Device()->SetConfigParamAsync(DCP_ENDIAN, 1), 0);
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsBigEndian(); }, 20000));
  const U32 A = 0x20003040;
  CSnapshotItem::ClearLists();
  EXPECT_EQ(_Run("Snapshot.SaveU32", {_Hex(A), "1234ABCD"}), "");
  EXPECT_EQ(CSnapshotItem::GetDataList().value(0).toHex(), "1234abcd");
  EXPECT_EQ(_Run("Snapshot.ReadU32", {_Hex(A)}), "");
  EXPECT_EQ(_Value("Snapshot.ReadU32"), 0x1234ABCD);
  MEMCACHE_InvalidateAll();
  EXPECT_EQ(_Run("Snapshot.LoadU32", {_Hex(A)}), "");
  U8 ab[4] = {};
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, A, 4, ab, nullptr), MEMCACHE_VALID);
  EXPECT_EQ(QByteArray((const char*)ab, 4).toHex(), "1234abcd");
  _Device()->SetConfigParamAsync(DCP_ENDIAN, 0);
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsBigEndian(); }, 20000));
}

namespace {

// The console's lines from First on, after a command typed into its command line.
QStringList _TypeInConsole(const QString& Command) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  _Main()->ShowDebugWindow(pConsole, true);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  pEdit->clear();
  const int First = pConsole->GetLineCount();
  QTest::keyClicks(pEdit, Command);
  QTest::keyClick(pEdit, Qt::Key_Return);
  QCoreApplication::processEvents();
  QStringList Lines;
  for (int i = First; i < pConsole->GetLineCount(); i++)
    Lines << pConsole->_GetDisplayLine(i);
  return Lines;
}

// The loadable program headers of readelf -lW: file offset, load address, file size.
struct SEGMENT {
  U64 Offset, LoadAddr, FileSize;
};
QList<SEGMENT> _LoadSegments(const QString& ElfPath) {
  QProcess p;
  p.start(QStringLiteral("readelf"), {QStringLiteral("-lW"), ElfPath});
  if (!p.waitForFinished(60000)) return {};
  const QRegularExpression Row("^\\s+LOAD\\s+0x([0-9a-f]+)\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s+"
                               "0x([0-9a-f]+)\\s",
                               QRegularExpression::MultilineOption);
  QList<SEGMENT> Segs;
  for (auto m = Row.globalMatch(QString::fromLatin1(p.readAllStandardOutput())); m.hasNext();) {
    const QRegularExpressionMatch x = m.next();
    Segs.append({x.captured(1).toULongLong(nullptr, 16), x.captured(2).toULongLong(nullptr, 16),
                 x.captured(3).toULongLong(nullptr, 16)});
  }
  return Segs;
}

} // namespace

// A snapshot of the flash saved over one build of the program and loaded by command, without a
// dialog, while another build is open: every segment of that build whose bytes differ from the
// saved ones (readelf's load segments against the bytes read before the save) is reported in the
// console and in the load's warnings dialog, and the saved bytes are written all the same.
TEST_F(SnapshotCommands, CommandLoadOverAnotherProgramsFlashWarns) {
  U64 FlashEnd = 0;
  for (const SEGMENT& Seg : _LoadSegments(Elf))
    FlashEnd = std::max(FlashEnd, Seg.LoadAddr + Seg.FileSize);
  ASSERT_GT(FlashEnd, 0u);
  ASSERT_EQ(_Run("Target.ReadMemory", {"0x0", QString::number(FlashEnd)}), "");
  const QByteArray Saved = ACTION_GetResultData(ACTION_FindByCommandName("Target.ReadMemory"));
  ASSERT_EQ((U64)Saved.size(), FlashEnd);
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
  pDialog->GetRegionDialog()->RemoveAllRegions();
  pDialog->GetRegionDialog()->AddRegion("flash", 0, FlashEnd);
  const QString File = Dir.filePath("flash.ysnap");
  ASSERT_EQ(_Run("Debug.SaveSnapshot", {File, "0x7E"}), ""); // target memory only
  pDialog->GetRegionDialog()->RemoveAllRegions();
  Stop();

  const QString Other = ORACLE_Firmware("basic_m3_O2.elf");
  ASSERT_EQ(_Run("File.Open", {Other}), "");
  QFile OtherFile(Other);
  ASSERT_TRUE(OtherFile.open(QIODevice::ReadOnly));
  const QByteArray OtherBytes = OtherFile.readAll();
  QStringList Expected;
  for (const SEGMENT& Seg : _LoadSegments(Other)) {
    const U64 First = Seg.LoadAddr, End = std::min(FlashEnd, Seg.LoadAddr + Seg.FileSize);
    if (Seg.FileSize == 0 || First >= End) continue;
    const QByteArray Now = OtherBytes.mid((qsizetype)Seg.Offset, (qsizetype)(End - First));
    if (Now == Saved.mid((qsizetype)First, (qsizetype)(End - First))) continue;
    const auto Hex = [](U64 v) { return "0x" + QString::number(v, 16).toUpper(); };
    Expected << "FLASH memory data @ " + Hex(First) + ", " + Hex(End - First) +
                    " bytes,  does not match program file";
  }
  ASSERT_FALSE(Expected.isEmpty());

  CPromptAnswerer Prompts;
  QStringList Shown;
  Prompts.Push({[&](QDialog* d) {
                  if (auto* w = qobject_cast<CWarningsDialog*>(d)) Shown = w->GetWarnings();
                },
                false,
                {},
                {},
                0,
                QDialogButtonBox::Close,
                false});
  MEMCACHE_InvalidateAll();
  const QStringList Lines = _TypeInConsole("Debug.LoadSnapshot (\"" + File + "\")");
  EXPECT_EQ(Prompts.Last().Title, "Snapshot Load Diagnostics");
  EXPECT_EQ(Shown, Expected);
  for (const QString& Warning : Expected)
    EXPECT_EQ(Lines.filter(Warning).size(), 1) << Lines.join('\n').toStdString();
  EXPECT_EQ(Lines.filter("Debug.LoadSnapshot").filter(":").size(), 0)
      << Lines.join('\n').toStdString(); // no error line
  EXPECT_EQ(_Mem(0, 16), Saved.left(16).toHex().toStdString());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}
