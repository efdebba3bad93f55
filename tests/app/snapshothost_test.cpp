// The snapshot host callbacks on the main window: the texts that go into a snapshot and come
// back from it, the capacity rules of the text entries, the producer texts, and the timeline's
// reset of the stores.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <string>

#include "app/CMainWindow.h"
#include "app/CSnapshotDialog.h"
#include "app/snapshothost.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/itrace.h"
#include "core/marker.h"
#include "core/snapshot.h"
#include "device/CDevice.h"
#include "project/CProject.h"
#include "script/projscript.h"
#include "tests/support/test_prompt.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "gui/framework/dsample.h"
#include "gui/framework/power.h"
#include "tests/app/mainwindow_test_util.h"
#include "device/corehost.h"
#include "tests/app/session_test_util.h"
#include "gui/windows/console/CConsoleWindow_priv.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer runtime's count
#endif

namespace {

CMainWindow* _Main() {
  return TEST_MainWindow("app_snapshot_host_test");
}

SNAPSHOT_HOST_API _Api() {
  SNAPSHOT_HOST_API Api;
  return *InitSnapshotHostAPI(&Api);
}

CConsoleWindow* _Console() {
  return CConsoleWindow::GetInstance();
}

// Adds console lines and waits until they are stored.
bool _AddConsoleLines(const QStringList& Lines) {
  const int Before = _Console()->GetLineCount();
  for (const QString& l : Lines)
    CConsoleWindow::AddText(l, CONSOLE_CLASS_STANDARD);
  return QTest::qWaitFor([&] { return _Console()->GetLineCount() == Before + Lines.size(); },
                         20000);
}

const U32 _ONLY_CONSOLE = 0x3F; // every part left out but the console log

class SnapshotHost : public testing::Test {
protected:
  void SetUp() override { _Main(); }
  QTemporaryDir Dir;
};

} // namespace

TEST_F(SnapshotHost, TableIsFullAndInstalled) {
  const SNAPSHOT_HOST_API Api = _Api();
  const void* const* pp = (const void* const*)&Api;
  for (size_t i = 0; i < sizeof(Api) / sizeof(void*); i++)
    EXPECT_NE(pp[i], nullptr) << "slot " << i;
  EXPECT_EQ(sizeof(Api) / sizeof(void*), 22u);
}

// Three console lines come back as the same three and one empty line after them.
TEST_F(SnapshotHost, ConsoleLogComesBackWithOneEmptyLine) {
  _Console()->Clear();
  ASSERT_TRUE(_AddConsoleLines({"one", "two", "three"}));
  const QString Saved = _Console()->GetText();
  const std::string File = Dir.filePath("console.ysnap").toStdString();
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), _ONLY_CONSOLE), 0) << SNAPSHOT_ErrorText;
  _Console()->Clear();
  ASSERT_TRUE(_AddConsoleLines({"other"}));
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << SNAPSHOT_ErrorText;
  ASSERT_TRUE(QTest::qWaitFor([] { return _Console()->GetLineCount() == 4; }, 20000))
      << _Console()->GetText().toStdString();
  EXPECT_EQ(_Console()->GetText(), Saved + QStringLiteral("\n"));
}

// The lengths are UTF-8 byte counts; the buffer is filled only when the text fits.
TEST_F(SnapshotHost, TextEntriesAndTheirCapacities) {
  const SNAPSHOT_HOST_API Api = _Api();
  _Console()->Clear();
  ASSERT_TRUE(_AddConsoleLines({QStringLiteral("a line")}));
  const QByteArray Utf8 = _Console()->GetText().toUtf8();
  char ac[256];
  memset(ac, 'x', sizeof(ac));
  EXPECT_EQ(Api.pfGetConsoleLog(0, nullptr), (U32)Utf8.size());
  EXPECT_EQ(Api.pfGetConsoleLog((U32)Utf8.size(), ac), (U32)Utf8.size());
  EXPECT_EQ(ac[0], 'x'); // a capacity equal to the length copies nothing
  EXPECT_EQ(Api.pfGetConsoleLog(sizeof(ac), ac), (U32)Utf8.size());
  EXPECT_EQ(QByteArray(ac), Utf8);
  // producer texts: at most capacity - 1 bytes and a zero; nothing without a buffer
  memset(ac, 'x', sizeof(ac));
  EXPECT_EQ(Api.pfGetByteOrder(sizeof(ac), ac), 0);
  EXPECT_STREQ(ac, "data: little endian, code: little endian");
  EXPECT_EQ(Api.pfGetByteOrder(5, ac), 0);
  EXPECT_STREQ(ac, "data");
  EXPECT_EQ(Api.pfGetByteOrder(0, ac), 0);
  EXPECT_STREQ(ac, "data");
  EXPECT_EQ(Api.pfGetByteOrder(10, nullptr), 0);
}

// ResetData empties the stores and announces the backtrace reset from both windows.
TEST_F(SnapshotHost, TimelineResetData) {
  CTimelineWindow* pTimeline = CTimelineWindow::GetInstance(_Main());
  ASSERT_NE(pTimeline, nullptr);
  std::vector<U64> aAddr = {0x1004, 0x1000};
  if (ITRACE_GetMaxInsts() == 0) ITRACE_Init(1000, 1);
  ITRACE_AddInsts(aAddr.size(), aAddr.data(), 0, nullptr, true, false, 1, nullptr);
  ASSERT_GT(ITRACE_GetNumInsts(), 0u);
  // Time references, made or not made the trace window: the reset clears them and says so.
  CInstTraceWindow* pTrace = CInstTraceWindow::GetIfCreated();
  VEC_InsertU64(MARKER_GetList(), 0, 5);
  VEC_InsertU64(MARKER_GetList(), 1, 9);
  QSignalSpy FromMain(_Main(), &CWindow::BacktraceSelected);
  QSignalSpy FromTimeline(pTimeline, &CWindow::BacktraceSelected);
  QSignalSpy RefsChanged(pTrace != nullptr ? static_cast<CWindow*>(pTrace) : _Main(),
                         &CWindow::TimeReferencesChanged);
  pTimeline->ResetData();
  const struct {
    const char* sRow;
    bool Ok;
  } aRow[] = {
      {"data samples empty", DSAMPLE_GetRing()->NumBytes == 0},
      {"power samples empty", POWER_GetStore()->RawSamples.NumBytes == 0},
      {"trace empty", ITRACE_GetNumInsts() == 0},
      {"main window announced -1", FromMain.count() == 1 && FromMain[0][0].toLongLong() == -1},
      {"timeline announced -1", FromTimeline.count() == 1 && FromTimeline[0][0].toLongLong() == -1},
      {"time references cleared", MARKER_GetList()->NumItems == 0},
      {"time references announced", RefsChanged.count() == 1},
      {"the trace window neither made nor replaced", CInstTraceWindow::GetIfCreated() == pTrace},
  };
  for (const auto& r : aRow)
    EXPECT_TRUE(r.Ok) << r.sRow;
}

namespace {

// Console lines as they arrive.
QStringList _Lines;
void _CollectLine(const QString& Text, I32) {
  _Lines << Text.trimmed();
}

const char _sHookProject[] =
    "void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-M3-256K\");\n}\n"
    "void OnSnapshotSave (void) {\n  Util.Log (\"hook save ran\");\n}\n"
    "void OnSnapshotLoad (void) {\n  Util.Log (\"hook load ran\");\n}\n";

} // namespace

// OnSnapshotSave runs at every save; OnSnapshotLoad only when a target is connected.
TEST_F(SnapshotHost, ProjectHooks) {
  const QString Project = Dir.filePath("hooks.ydebug");
  QFile f(Project);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(_sHookProject);
  f.close();
  CPromptAnswerer Prompts; // load diagnostics (no program file) are closed
  ASSERT_EQ(TEST_RunCommandSlot(_Main(), "File.Open", {Project}), QString());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return CProject::GetInstance()->GetOpenQueue().empty() &&
               CProject::GetInstance()->GetFilePath() == Project;
      },
      20000));
  ASSERT_TRUE(QTest::qWaitFor([] { return PROJSCRIPT_GetCurrentFuncId() == -1; }, 20000));
  ASSERT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_SNAPSHOT_SAVE));
  CONSOLE_SetAddTextFunc(_CollectLine);
  _Lines.clear();
  const std::string File = Dir.filePath("hooks.ysnap").toStdString();
  ASSERT_FALSE(CDevice::GetInstance()->IsConnected());
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0x7F), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(_Lines.filter("hook save ran", Qt::CaseInsensitive).size(), 1)
      << _Lines.join('|').toStdString();
  _Lines.clear();
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(_Lines.filter("hook load ran", Qt::CaseInsensitive).size(), 0)
      << _Lines.join('|').toStdString();
  // connected: the load runs the hook after all sections are read
  ASSERT_TRUE(TEST_PrepareSimBoard(_Main(), "SIM-M3-256K"));
  ASSERT_TRUE(TEST_StartHaltedSession(_Main(), 0x20001000));
  _Lines.clear();
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(_Lines.filter("hook load ran", Qt::CaseInsensitive).size(), 1)
      << _Lines.join('|').toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return TEST_RunCommandSlot(_Main(), "Debug.Stop", {}) != "Scheduling job failed"; },
      20000));
  EXPECT_TRUE(QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, 20000));
  CONSOLE_SetAddTextFunc(&CConsoleWindow::AddText); // the console takes the log back
}

namespace {

SNAPSHOT_HOST_API _Real;    // the host table the counting entry forwards to
std::vector<int> _Percents; // what SetProgress was given
bool _ProgressTextShown = false;

I32 _CountingSetProgress(int Percent) {
  _Percents.push_back(Percent);
  CStatusBar* pBar = CStatusBar::GetInstance();
  pBar->_UpdateWidgets();
  for (QLabel* p : pBar->findChildren<QLabel*>())
    _ProgressTextShown = _ProgressTextShown || p->text() == "Saving debug snapshot...";
  return _Real.pfSetProgress(Percent);
}

} // namespace

// A save of a 16 MB region shows its progress text and reports at most once per percent.
TEST_F(SnapshotHost, ProgressOfALargeSave) {
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
  pDialog->GetRegionDialog()->RemoveAllRegions();
  pDialog->GetRegionDialog()->AddRegion("big", 0x20000000, 16u << 20);
  InitSnapshotHostAPI(&_Real);
  SNAPSHOT_HOST_API Api = _Real;
  Api.pfSetProgress = _CountingSetProgress;
  SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
  _Percents.clear();
  const std::string File = Dir.filePath("big.ysnap").toStdString();
  const I32 r = SNAPSHOT_Save(File.c_str(), 0x7E); // the memory regions only
  InstallSnapshotHost();
  pDialog->GetRegionDialog()->RemoveAllRegions();
  ASSERT_EQ(r, 0) << SNAPSHOT_ErrorText;
  EXPECT_TRUE(_ProgressTextShown);
  ASSERT_GE(_Percents.size(), 30u);
  EXPECT_LE(_Percents.size(), 101u);
  for (size_t i = 1; i < _Percents.size(); i++)
    EXPECT_GT(_Percents[i], _Percents[i - 1]) << i;
  EXPECT_EQ(_Percents.back(), 100);
}

namespace {

// Heap bytes in use, as the allocator counts what was asked of it.
size_t _HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The console restore watched: the heap when the log reaches the console, its highest point
// while the lines are stored, and the bytes the stored line texts take.
SNAPSHOT_HOST_API _RealHost;
size_t _HeapAtRestore = 0, _HeapPeak = 0, _TextBytes = 0;

I32 _WatchedSetConsoleLog(U32 Length, const char* sText) {
  _HeapAtRestore = _HeapPeak = _HeapInUse();
  return _RealHost.pfSetConsoleLog(Length, sText);
}

void* _CountedAllocText(size_t Size) {
  _HeapPeak = qMax(_HeapPeak, _HeapInUse());
  _TextBytes += Size;
  return calloc(1, Size);
}

// A console log at the snapshot's size limit: 340,000 lines of 0 to 40 characters, an
// empty line now and then, a 1 MB line, a line with characters the console does not keep.
std::string _BigConsoleLog(QString* pExpected) {
  std::string Log;
  QString Expected;
  for (int i = 0; Log.size() < 8900000; i++) {
    const std::string Line = i % 97 == 0
                                 ? std::string()
                                 : "line " + std::to_string(i) + std::string((size_t)(i % 30), 'x');
    Log += Line + "\n";
    Expected += QString::fromStdString(Line) + QLatin1Char('\n');
  }
  Log += "caf\xC3\xA9 \xE2\x82\xAC\x01 end\n"; // é dropped, the euro sign kept as '?'
  Expected += QStringLiteral("caf ? end\n");
  const std::string Long(1000000, 'L');
  Log += Long + "\n";
  Expected += QString::fromStdString(Long) + QLatin1Char('\n');
  const std::string Tail(10000000 - Log.size() - 1, 'z');
  Log += Tail + "\n";
  Expected += QString::fromStdString(Tail) + QLatin1Char('\n');
  *pExpected = Expected;
  return Log;
}

std::string _GivenLog;
U32 _GiveLog(U32 Capacity, char* pBuf) {
  if (Capacity > _GivenLog.size() && pBuf != nullptr)
    memcpy(pBuf, _GivenLog.data(), _GivenLog.size());
  return (U32)_GivenLog.size();
}

} // namespace

// A snapshot holding a 10 MB console log of 340,000 lines: Debug.LoadSnapshot restores
// every line as the console shows it, holding no more than the line store and the decoded text
// plus one 8-bit copy of it at any time.
TEST_F(SnapshotHost, LargeConsoleLogRestoresLineByLine) {
  QString Expected;
  _GivenLog = _BigConsoleLog(&Expected);
  ASSERT_EQ(_GivenLog.size(), 10000000u);
  InitSnapshotHostAPI(&_RealHost);
  SNAPSHOT_HOST_API Api = _RealHost;
  Api.pfGetConsoleLog = _GiveLog;
  SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
  const QString File = Dir.filePath("console.ysnap");
  const I32 r = SNAPSHOT_Save(File.toUtf8().constData(), _ONLY_CONSOLE);
  std::string().swap(_GivenLog);
  ASSERT_EQ(r, 0) << SNAPSHOT_ErrorText;

  Api = _RealHost;
  Api.pfSetConsoleLog = _WatchedSetConsoleLog;
  SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
  const CONSOLE_TEST_HOOKS Hooks = {nullptr, _CountedAllocText, nullptr};
  CONSOLE_SetTestHooks(&Hooks);
  _TextBytes = 0;
  const QString Error = TEST_RunCommandSlot(_Main(), "Debug.LoadSnapshot", {File});
  CONSOLE_SetTestHooks(nullptr);
  InstallSnapshotHost();
  ASSERT_EQ(Error, QString());

  const int Lines = (int)Expected.count(QLatin1Char('\n')) + 1; // and the empty one after
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Console()->GetLineCount() >= Lines; }, 60000))
      << _Console()->GetLineCount();
  EXPECT_TRUE(_Console()->GetText().startsWith(Expected + QLatin1Char('\n')));
  EXPECT_EQ(_Console()->_GetDisplayLine(Lines - 4), QStringLiteral("caf ? end"));
  EXPECT_EQ(_Console()->_GetDisplayLine(Lines - 3).size(), 1000000);

  const CHUNKBUF* pStore = _Console()->_GetStore();
  const size_t StoreBytes = _TextBytes + (size_t)pStore->NumChunks * (pStore->ChunkSize + 8);
  EXPECT_LE(_HeapPeak - _HeapAtRestore, StoreBytes + Expected.size())
      << "store " << StoreBytes << " text " << Expected.size();
}
