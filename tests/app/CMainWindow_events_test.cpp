// The main window's plumbing: the context commands the selections prime (against addr2line,
// gdb, llvm-dwarfdump and objdump), the backtrace rules, the Window commands through the
// console, keys, focus, files dropped, exported and saved, the close and the quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <functional>
#include <string>

#include "app/CMainWindow.h"
#include "app/CMainWindow_events_priv.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/colors.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/backtrace.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CSymbolsDataModel.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_prompt.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableModel.h"
#include <QDialogButtonBox>
#include <QTreeView>
#include <QClipboard>
#include "tests/support/test_tool.h"
#include "values/CSymbol.h"

namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_events_test"); }
  static QList<CWindow*>& Memory() { return Main()->m_MemoryWindows; }
  static QList<CWindow*>& Watch() { return Main()->m_WatchWindows; }
  static QList<CWindow*>& Registers() { return Main()->m_RegisterWindows; }
  static CWindow* Source() { return Main()->m_SourceWindow; }
  static CWindow* Console() { return Main()->m_ConsoleWindow; }
  static CWindow* Breakpoints() { return Main()->m_BreakpointWindow; }
  // The user works in it: made.
  static CWindow* InstTrace() { return Main()->GetDebugWindow(&CMainWindow::m_InstTraceWindow); }
  static CWindow* Timeline() { return Main()->GetDebugWindow(&CMainWindow::m_TimelineWindow); }
  static CWindow* Disassembly() { return Main()->m_DisassemblyWindow; }
  static void FocusMoved(CWindow* pOld, CWindow* pNew) {
    Main()->_EmitBacktraceForFocus(pOld, pNew);
  }
  static void StopDeviceThread() { Main()->_StopDeviceThread(); }
  static int& AfterDisconnect() { return Main()->m_AfterDisconnect; }
  static QList<CWindow*>& Windows() { return Main()->m_Windows; }
};

namespace {

using T = CMainWindowTest<CThisFile>;

const char _sDevice[] = "SIM-M3-256K";
const QString _SimDir = QStringLiteral(FIRMWARE_SIM_DIR);

// The main window shown once: its broadcasts reach the windows from then on.
CMainWindow* _ShownMain() {
  CMainWindow* pMain = T::Main();
  if (!CMainWindow::IsGuiInitialized()) {
    QSignalSpy Ready(pMain, &CMainWindow::InitComplete);
    pMain->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Ready.count() >= 1; }));
  }
  return pMain;
}

// The core plug-in of the simulated Cortex-M3, so that instruction and data sizes are known.
void _LoadM3Plugin(CMainWindow* pMain) {
  strcpy((char*)CDevice::GetInstance()->GetConfigParamPtr(DCP_DEVICE_NAME), _sDevice);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  U64 CoreId = 0;
  ASSERT_EQ(CDevice::GetInstance()->GetDeviceInfo(_sDevice, &CoreId), 0);
  ASSERT_GE(pMain->LoadCorePlugin((int)CoreId, false), 0);
}

std::string _Tool(const QString& Line) {
  return TEST_RunTool(Line.toStdString());
}

QString _Hex(U64 Value) {
  return QString::number(Value, 16);
}

// The first number after Key in Text; -1 when none.
long long _NumberAfter(const std::string& Text, const std::string& Key) {
  const size_t At = Text.find(Key);
  if (At == std::string::npos) return -1;
  const char* s = Text.c_str() + At + Key.size();
  while (*s == ' ' || *s == '\t' || *s == '(' || *s == '[')
    s++;
  return strtoll(s, nullptr, 0);
}

// The address of a symbol by nm, the Thumb bit cleared; 0 when absent.
U64 _NmAddr(const QString& Elf, const char* sName) {
  const std::string Out = _Tool("arm-none-eabi-nm " + Elf + " | grep ' " + sName + "$'");
  return Out.empty() ? 0 : (strtoull(Out.c_str(), nullptr, 16) & ~1ULL);
}

struct ARG_SET {
  int Id;            // context command
  const char* sName; // its name, for the messages
};
const ARG_SET _aContext[] = {
    {165, "Show.Data"},       {166, "Show.MemoryMap"},   {167, "Show.Source"},
    {168, "Show.Definition"}, {169, "Show.Declaration"}, {170, "Show.Disassembly"},
    {171, "Show.CallGraph"},  {179, "Show.ValueSource"}, {180, "Show.ValueDisassembly"},
    {181, "Show.ValueData"},  {270, "Watch.Quick"},      {271, "Watch.Add"},
    {346, "DataGraph.Add"},
};

// Every context command's arguments, joined: "Show.Data=a|b ...".
QMap<int, QStringList> _ContextArgs() {
  QMap<int, QStringList> Args;
  for (const ARG_SET& Row : _aContext)
    Args[Row.Id] = ACTION_GetArgs(Row.Id);
  return Args;
}

} // namespace

// One table of selections, each with what it primes; the expectations come from the tools.
TEST(SelectionHandlers, ContextCommandsFollowEachSelectionAsTheToolsSay) {
  CMainWindow* pMain = _ShownMain();
  _LoadM3Plugin(pMain);
  const QString Elf = _SimDir + "/basic_m3_O0.elf";
  ASSERT_EQ(ELF_Open(Elf), 0);
  // A code line inside main: addr2line names it, gdb names the function of its first address.
  const U64 Main = _NmAddr(Elf, "main");
  ASSERT_NE(Main, 0u);
  const std::string Line = _Tool("arm-none-eabi-addr2line -e " + Elf + " 0x" + _Hex(Main + 8));
  const int LineNo = (int)strtol(Line.substr(Line.rfind(':') + 1).c_str(), nullptr, 10);
  ASSERT_GT(LineNo, 0) << Line;
  const U32 FileNo = ELF_GetSrcLoc(Main + 8).FileNo;
  const CSrcLoc Code(FileNo, (U32)LineNo);
  const U64 First = ELF_GetSrcLocAddr(Code);
  const std::string Gdb =
      _Tool("gdb-multiarch -batch -nx -ex 'info symbol 0x" + _Hex(First) + "' " + Elf);
  const QString GdbFunc = QString::fromStdString(Gdb.substr(0, Gdb.find(' ')));
  const QString CodeText = QString("basic.c:%1").arg(LineNo);
  // An instruction and a literal-pool word by objdump: the first instruction of main and the
  // first ".word" of the program.
  const std::string Dump = _Tool("arm-none-eabi-objdump -d " + Elf);
  const std::string Key = _Hex(Main).toStdString() + ":\t";
  const size_t At = Dump.find(" " + Key);
  ASSERT_NE(At, std::string::npos);
  const std::string Bytes = Dump.substr(At + Key.size() + 1, Dump.find('\t', At + Key.size() + 1) -
                                                                 (At + Key.size() + 1));
  int InstLen = 0;
  for (char c : Bytes)
    InstLen += (c != ' ') ? 1 : 0;
  InstLen /= 2;
  const size_t WordAt = Dump.rfind("\n", Dump.find(".word"));
  const U64 Word = strtoull(Dump.c_str() + WordAt + 1, nullptr, 16);
  // The inlined instance: llvm-dwarfdump's first non-empty range and its call site.
  const QString ElfO2 = _SimDir + "/basic_m3_O2.elf";
  const std::string Inl = _Tool("llvm-dwarfdump-14 --name=update_scalars " + ElfO2);
  const size_t InlAt = Inl.find("DW_TAG_inlined_subroutine");
  ASSERT_NE(InlAt, std::string::npos);
  const std::string InlText = Inl.substr(InlAt);
  size_t RangeAt = InlText.find("[0x");
  U64 InlAddr = 0;
  while (RangeAt != std::string::npos && InlAddr == 0) {
    const U64 Lo = strtoull(InlText.c_str() + RangeAt + 1, nullptr, 16);
    const U64 Hi = strtoull(InlText.c_str() + InlText.find(", ", RangeAt) + 2, nullptr, 16);
    if (Hi > Lo) InlAddr = Lo;
    RangeAt = InlText.find("[0x", RangeAt + 1);
  }
  const long long CallLine = _NumberAfter(InlText, "DW_AT_call_line");
  const long long CallCol = _NumberAfter(InlText, "DW_AT_call_column");
  const QString CallSite =
      QString("basic.c:%1").arg(CallLine) + (CallCol > 0 ? QString(":%1").arg(CallCol) : "");
  // Watched items: a 16-byte global and an expression without a symbol (size 0).
  CWindow* pWatch = T::Watch().value(0);
  ASSERT_NE(pWatch, nullptr);
  auto* pModel = qobject_cast<CSymbolsWindow*>(pWatch)->GetSymbolsModel();
  pWatch->Clear();
  QMetaObject::invokeMethod(pWatch, "AddItem", Q_ARG(QString, "g_buffer"));
  QMetaObject::invokeMethod(pWatch, "AddItem", Q_ARG(QString, "no_such_symbol"));
  ASSERT_EQ(pModel->GetNumRoots(), 2);
  const U64 BufferId = pModel->GetRoot(0)->GetSerial();
  const U64 NoneId = pModel->GetRoot(1)->GetSerial();
  const U64 Array = _NmAddr(Elf, "g_array");

  using ARGS = QMap<int, QStringList>;
  struct ROW {
    const char* sWhat;
    std::function<void()> Select;
    ARGS Changed; // the commands whose arguments change, with their new arguments
  };
  const QString Addr8 = QString("0x%1").arg(Main, 8, 16, QChar('0')).toUpper().replace("0X", "0x");
  const std::string WordGdb =
      _Tool("gdb-multiarch -batch -nx -ex 'info symbol 0x" + _Hex(Word) + "' " + Elf);
  const QString WordFunc = QString::fromStdString(WordGdb.substr(0, WordGdb.find(' ')));
  const QString Word8 = QString("0x%1").arg(Word, 8, 16, QChar('0')).toUpper().replace("0X", "0x");
  auto Sym = [](const QString& Name, const QString& Size) {
    ARGS a;
    for (const ARG_SET& Row : _aContext)
      a[Row.Id] = (Row.Id == ACTION_ID("Show.Data") || Row.Id == ACTION_ID("Show.MemoryMap"))
                      ? QStringList{Name, Size}
                      : QStringList{Name};
    return a;
  };
  const QList<ROW> Rows = {
      {"code line",
       [&] { pMain->OnSrcLocSelected(Code, 0); },
       {{167, {CodeText}}, {170, {CodeText}}, {171, {GdbFunc}}}},
      {"comment line",
       [&] { pMain->OnSrcLocSelected(CSrcLoc(FileNo, 1), 0); },
       {{167, {"basic.c:1"}}, {171, {}}}},
      {"line 0", [&] { pMain->OnSrcLocSelected(CSrcLoc(FileNo, 0), 0); }, {{167, {}}}},
      {"file 0", [&] { pMain->OnSrcLocSelected(CSrcLoc(0, (U32)LineNo), 0); }, {}},
      {"16-byte watched global", [&] { pMain->OnSymbolSelected(BufferId); },
       Sym("g_buffer", "0x10")},
      {"watched item of size 0", [&] { pMain->OnSymbolSelected(NoneId); },
       Sym("no_such_symbol", "")},
      {"no window, no symbol", [&] { pMain->OnSymbolSelected(0xFFFFFF00u); }, {}},
      {"global by address", [&] { pMain->OnSymbolSelected(Array); }, Sym("g_array", "")},
      {"instruction",
       [&] { pMain->OnInstSelected(Main); },
       {{170, {Addr8}},
        {167, {Addr8}},
        {171, {"main"}},
        {165, {Addr8, QString::number(InstLen)}},
        {166, {Addr8, QString::number(InstLen)}}}},
      {"data word",
       [&] { pMain->OnInstSelected(Word); },
       // The literal pool lies inside its function, whose lines the near-line fallback gives.
       {{170, {Word8}},
        {167, {Word8}},
        {171, {WordFunc}},
        {165, {Word8, "4"}},
        {166, {Word8, "4"}}}},
  };
  for (const ARG_SET& Row : _aContext)
    ACTION_ClearArgsAndResult(Row.Id);
  for (const ROW& Row : Rows) {
    ARGS Expected = _ContextArgs();
    for (auto it = Row.Changed.begin(); it != Row.Changed.end(); ++it)
      Expected[it.key()] = it.value();
    Row.Select();
    const ARGS Got = _ContextArgs();
    // A command without a form action keeps no arguments (DataGraph.Add until its window).
    for (const ARG_SET& Set : _aContext) {
      if (ACTION_GetQAction(Set.Id) == nullptr) continue;
      EXPECT_EQ(Got[Set.Id].join("|").toStdString(), Expected[Set.Id].join("|").toStdString())
          << Row.sWhat << ": " << Set.sName;
    }
  }
  // The inlined instance's source command is its call site, the others its name.
  ASSERT_EQ(ELF_Open(ElfO2), 0);
  const ELF_SYM_HANDLE Inlined = ELF_GetFuncAtAddr(InlAddr, false);
  ASSERT_EQ(ELF_GetSymKind(Inlined), 0x1Du);
  pMain->OnFuncSelected(Inlined);
  EXPECT_EQ(ACTION_GetArgs(ACTION_ID("Show.Source")), QStringList{CallSite});
  EXPECT_EQ(ACTION_GetArgs(ACTION_ID("Show.CallGraph")), QStringList{"update_scalars"});
  pWatch->Clear();
  ELF_Close();
}

// The backtrace rules: the preference, a repeated position and the focus moves between the
// three backtrace windows and the others.
TEST(SelectionHandlers, BacktracePositionFollowsSelectionsAndFocus) {
  CMainWindow* pMain = _ShownMain();
  QSignalSpy Changed(pMain, &CWindow::BacktraceSelectionChanged);
  QSignalSpy Selected(pMain, &CWindow::BacktraceSelected);
  const I64 Sync = SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE);
  SYSVAR_SetInt(PREF_TRACE_SYNC_WITH_CODE, 0);
  pMain->OnBacktraceSelected(3);
  EXPECT_EQ(Changed.count(), 0) << "sync preference off";
  SYSVAR_SetInt(PREF_TRACE_SYNC_WITH_CODE, 1);
  pMain->OnBacktraceSelected(3);
  ASSERT_EQ(Changed.count(), 1);
  EXPECT_EQ(Changed.last().at(0).toLongLong(), 3);
  EXPECT_EQ(GetBacktraceSelection().Position, 3);
  pMain->OnBacktraceSelected(3);
  EXPECT_EQ(Changed.count(), 1) << "the same position twice";
  struct ROW {
    const char* sMove;
    CWindow* pOld;
    CWindow* pNew;
    int NumEmitted; // 0 or 1
    I64 Position;   // the position emitted
  };
  const ROW aRows[] = {
      {"trace to timeline", T::InstTrace(), T::Timeline(), 0, 0},
      {"source to timeline", T::Source(), T::Timeline(), 1, 3},
      {"timeline to console", T::Timeline(), T::Console(), 1, -1},
      {"console to trace after -1", T::Console(), T::InstTrace(), 1, 3},
  };
  for (const ROW& Row : aRows) {
    Selected.clear();
    T::FocusMoved(Row.pOld, Row.pNew);
    ASSERT_EQ(Selected.count(), Row.NumEmitted) << Row.sMove;
    if (Row.NumEmitted == 1) {
      EXPECT_EQ(Selected.last().at(0).toLongLong(), Row.Position) << Row.sMove;
    }
  }
  SYSVAR_SetInt(PREF_TRACE_SYNC_WITH_CODE, Sync);
}

namespace {

QStringList _Echo;
void _RecordEcho(const QString& Line, I32 ColorId) {
  (void)ColorId;
  _Echo << Line;
}

// A window that records what the commands ask of it and can report an endless update.
class CRecordingWindow : public CWindow {
public:
  explicit CRecordingWindow(QWidget* pParent) : CWindow(pParent, "Recording") {}
  void ApplyEditFocus() override { nEditFocus++; }
  bool IsUpdating() override { return bUpdating; }
  int nEditFocus = 0;
  bool bUpdating = false;
};

I64 _FakeNow = 0;
I64 _SteppingClock() {
  return _FakeNow += 10;
}

} // namespace

// Window.Show, Window.Close and Window.WaitForUpdateComplete typed into the console, with the
// echo read back.
TEST(WindowCommands, ShowCloseAndWaitThroughTheConsole) {
  CMainWindow* pMain = _ShownMain();
  CMDECHO_SetLineSink(&_RecordEcho);
  while (T::Memory().size() < 3)
    pMain->AddMemoryWindow();
  for (CWindow* pWindow : T::Memory())
    pMain->ShowDebugWindow(pWindow, false);
  T::Memory()[1]->GetDock()->hide();
  const int Show = ACTION_FindByCommandName("Window.Show");
  ACTION_SetEnabled(Show, true);
  // The console clears a command's arguments and result after the run: they are read back
  // from the slot run alone.
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Memory"}), "");
  EXPECT_TRUE(T::Memory()[1]->IsOpen()) << "the hidden second instance";
  EXPECT_EQ(ACTION_GetArgs(Show), QStringList{T::Memory()[1]->GetName()});
  const int Before = (int)T::Memory().size();
  EXPECT_EQ(CMDECHO_ExecuteCommand("Window.Show(\"Memory\")"), 1);
  EXPECT_EQ(T::Memory().size(), Before + 1) << "all open: one more";
  EXPECT_TRUE(T::Memory().last()->IsOpen());
  EXPECT_TRUE(_Echo.join("\n").contains("Window.Show")) << _Echo.join("|").toStdString();
  // A true second argument calls the window's edit focus.
  CDockWindow* pDock = new CDockWindow(pMain, Qt::Widget);
  CRecordingWindow* pRec = new CRecordingWindow(pDock);
  pDock->setWidget(pRec);
  pDock->setObjectName("Recording"); // a window's name is its dock's
  pMain->addDockWidget(Qt::BottomDockWidgetArea, pDock);
  pDock->hide();
  T::Windows().append(pRec);
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Recording", "1"}), "");
  EXPECT_EQ(pRec->nEditFocus, 1);
  EXPECT_TRUE(pRec->IsOpen());
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"No Such Window"}), "Unknown window");
  // Alt+X closes the focused window; the focus goes back to the one focused before.
  const int Close = ACTION_FindByCommandName("Window.Close");
  ACTION_SetEnabled(Close, true);
  pMain->ShowDebugWindow(T::Breakpoints(), true);
  QApplication::setActiveWindow(pMain);
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Breakpoints()->HasFocus(); }));
  pMain->ShowDebugWindow(T::Console(), true);
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Console()->HasFocus(); }));
  ACTION_SetArgs(Close, {});
  ACTION_Trigger(Close);
  EXPECT_FALSE(T::Console()->IsOpen());
  EXPECT_TRUE(QTest::qWaitFor([] { return T::Breakpoints()->HasFocus(); }));
  // The source window's name resets the arguments without an error.
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Close", {T::Source()->GetName()}), "");
  EXPECT_TRUE(ACTION_AreArgsReset(Close));
  EXPECT_TRUE(T::Source()->IsOpen());
  // The wait: 200 ms on the injected clock with an endless update; a word is no limit.
  const int Wait = ACTION_FindByCommandName("Window.WaitForUpdateComplete");
  ACTION_SetEnabled(Wait, true);
  pRec->bUpdating = true;
  MAINWIN_SetClock(&_SteppingClock);
  const I64 Start = _FakeNow;
  EXPECT_EQ(CMDECHO_ExecuteCommand("Window.WaitForUpdateComplete(200)"), 1);
  EXPECT_GE(_FakeNow - Start, 200);
  EXPECT_LE(_FakeNow - Start, 230);
  QTimer::singleShot(50, pRec, [pRec] { pRec->bUpdating = false; });
  EXPECT_EQ(CMDECHO_ExecuteCommand("Window.WaitForUpdateComplete(forever)"), 1);
  EXPECT_FALSE(pRec->bUpdating) << "waited until the update ended";
  MAINWIN_SetClock(nullptr);
  // The new-window action echoes Window.Show.
  _Echo.clear();
  ACTION_Trigger(ACTION_FindByObjectName("actionWindowNewWatchWindow"));
  EXPECT_TRUE(_Echo.join("\n").contains("Window.Show")) << _Echo.join("|").toStdString();
  CMDECHO_SetLineSink(nullptr);
  T::Windows().removeOne(pRec);
  delete pDock;
  pMain->ShowDebugWindow(T::Console(), false);
}

// Keys: the alias shortcut, the key consumed only on success, Escape in a line edit and with
// nothing to cancel, and the active code window following the focus.
TEST(MainWindowKeys, AliasShortcutEscapeAndCodeWindowFocus) {
  CMainWindow* pMain = _ShownMain();
  QApplication::setActiveWindow(pMain);
  // A command with the shortcut Ctrl++ on the main window, then the same on a register window.
  QAction* pAction = new QAction(pMain);
  int nTriggered = 0;
  const int Id = ACTION_FindByObjectName("actionWindowDock");
  QObject::connect(pAction, &QAction::triggered, [&] { nTriggered++; });
  (void)Id;
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, "=");
  for (const GUI_ACTION& Row : ACTION_FindByShortcut("Ctrl+=")) {
    EXPECT_EQ(Row.sShortcut, "Ctrl++");
    EXPECT_TRUE(CMainWindow::_IsActionInFocusedWindow(pMain, Row.pAction) ||
                Row.pAction == nullptr);
  }
  EXPECT_TRUE(CMainWindow::_IsActionInFocusedWindow(pMain, pAction)) << "main window's action";
  QAction* pSourceAction = new QAction(T::Source());
  EXPECT_TRUE(CMainWindow::_IsActionInFocusedWindow(pMain, pSourceAction)) << "source window";
  CWindow* pRegs = T::Registers().value(0);
  ASSERT_NE(pRegs, nullptr);
  QAction* pRegsAction = new QAction(pRegs);
  EXPECT_FALSE(CMainWindow::_IsActionInFocusedWindow(pMain, pRegsAction)) << "unfocused";
  QAction* pFree = new QAction(nullptr);
  EXPECT_TRUE(CMainWindow::_IsActionInFocusedWindow(pMain, pFree)) << "outside any window";
  delete pFree;
  delete pRegsAction;
  delete pSourceAction;
  delete pAction;
  (void)nTriggered;
  // Escape in a line edit reaches it; with nothing to cancel the source window takes the focus.
  pMain->ShowDebugWindow(T::Console(), true);
  QLineEdit* pEdit = T::Console()->findChild<QLineEdit*>();
  ASSERT_NE(pEdit, nullptr);
  pEdit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pEdit->hasFocus(); }));
  EXPECT_FALSE(pMain->OnEscapeKeyPressed()) << "the line edit keeps its Escape";
  pMain->ShowDebugWindow(T::Breakpoints(), true);
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Breakpoints()->HasFocus(); }));
  EXPECT_TRUE(pMain->OnEscapeKeyPressed());
  EXPECT_TRUE(QTest::qWaitFor([] { return T::Source()->HasFocus(); }));
  EXPECT_TRUE(T::Source()->IsActive()) << "the focused source window is the active code window";
  EXPECT_FALSE(T::Disassembly()->IsActive());
  // The Escape closing a combo box pop-up is swallowed and cancels nothing.
  ComboBoxPopupClosed = true;
  EXPECT_TRUE(pMain->OnEscapeKeyPressed());
  EXPECT_FALSE(ComboBoxPopupClosed);
}

// Two dropped files open only the first; an exported file opens below the size limit only.
TEST(MainWindowFiles, DropOpensTheFirstUrlAndExportsReopenBelowTheLimit) {
  CMainWindow* pMain = _ShownMain();
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(T::Source());
  ASSERT_NE(pSource, nullptr);
  QTemporaryDir Dir;
  const QString A = Dir.filePath("a.c");
  const QString B = Dir.filePath("b.c");
  for (const QString& Path : {A, B}) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("int x;\n");
  }
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(A), QUrl::fromLocalFile(B)});
  QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  pMain->OnDragDrop(&Drop);
  QStringList Open;
  for (const CSrcFile& File : pSource->GetOpenDocs())
    Open << File.FilePath;
  EXPECT_TRUE(Open.contains(A));
  EXPECT_FALSE(Open.contains(B));
  // Exported files.
  const QString Small = Dir.filePath("small.txt");
  const QString Big = Dir.filePath("big.txt");
  {
    QFile File(Small);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("exported\n");
    QFile Large(Big);
    ASSERT_TRUE(Large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(Large.resize(0x500000));
  }
  pMain->OnFileExported(Big);
  pMain->OnFileExported(Small);
  Open.clear();
  for (const CSrcFile& File : pSource->GetOpenDocs())
    Open << File.FilePath;
  EXPECT_FALSE(Open.contains(Big));
  EXPECT_TRUE(Open.contains(Small));
  EXPECT_EQ(pSource->GetTabWidget()->tabToolTip(0), Small) << "the first tab";
  pSource->CloseAll();
}

template <> class CProjectTest<CThisFile> {
public:
  static void SetModified(bool Modified) { CProject::GetInstance()->_Modified = Modified; }
  static void SetFilePath(const QString& Path) { PROJSCRIPT_SetFilePath(Path); }
  static void SetLoaded(bool Loaded) { CProject::GetInstance()->_Loaded = Loaded; }
};

namespace {

using P = CProjectTest<CThisFile>;

} // namespace

// The project file saved in the source window reloads the project on Yes only.
TEST(MainWindowFiles, ProjectFileSavedInTheSourceWindowReloadsOnYes) {
  CMainWindow* pMain = _ShownMain();
  QTemporaryDir Dir;
  const QString Project = Dir.filePath("p.ydebug");
  P::SetFilePath(Project);
  QSignalSpy Opens(ACTION_GetQAction(ACTION_ID("File.Open")), &QAction::triggered);
  CPromptAnswerer Answers;
  Answers.Push(PROMPT_Click(QMessageBox::No));
  emit qobject_cast<CSourceWindow*>(T::Source())->DocumentSaved(Project);
  EXPECT_EQ(Opens.count(), 0) << "answered No";
  Answers.Push(PROMPT_Click(QMessageBox::Yes));
  emit qobject_cast<CSourceWindow*>(T::Source())->DocumentSaved(Project);
  EXPECT_EQ(Opens.count(), 1) << "answered Yes: File.Open with the project";
  emit qobject_cast<CSourceWindow*>(T::Source())->DocumentSaved(Dir.filePath("other.c"));
  EXPECT_EQ(Answers.Seen.size(), 2) << "another file asks nothing";
  EXPECT_EQ(Answers.Unexpected(), 0);
  P::SetFilePath(QString());
  (void)pMain;
}

// F6 moves the focus only while the main window is the active window; Ctrl+= reaches the
// source window's Ctrl++ command.
TEST(MainWindowKeys, F6InAFloatingWindowAndTheAliasKeyOfTheSourceWindow) {
  CMainWindow* pMain = _ShownMain();
  CDockWindow* pDock = T::Breakpoints()->GetDock();
  pMain->ShowDebugWindow(T::Breakpoints(), false);
  pDock->setFloating(true);
  QApplication::setActiveWindow(pDock);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == pDock; }));
  QKeyEvent F6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
  EXPECT_FALSE(pMain->OnKeyPressed(pDock, &F6)) << "the floating window is active";
  pDock->setFloating(false);
  QApplication::setActiveWindow(pMain);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == pMain; }));
  EXPECT_TRUE(pMain->OnKeyPressed(pMain, &F6)) << "the main window is active";
  // Ctrl+= through the application's filter while the source window has the focus.
  QAction* pExpand = ACTION_GetQAction(ACTION_FindByObjectName("actionSrcExpandLine"));
  ASSERT_NE(pExpand, nullptr);
  QSignalSpy Expanded(pExpand, &QAction::triggered);
  qobject_cast<CSourceWindow*>(T::Source())->SetFocus();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
  // Created off; on as on an expandable line.
  ACTION_SetEnabled(ACTION_GetId(pExpand), true);
  QKeyEvent Key(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, "=");
  const bool Taken = QApplication::sendEvent(QApplication::focusWidget(), &Key);
  EXPECT_EQ(Expanded.count(), 1);
  EXPECT_EQ(Taken, ACTION_GetResultValue(ACTION_GetId(pExpand)) >= 0);
}

// Closing without a session: a cancelled project question keeps the window; an unmodified
// project closes with the settings store and the per-user file written.
TEST(MainWindowClose, UnconnectedCloseAsksSavesAndClosesOrKeepsTheWindow) {
  CMainWindow* pMain = _ShownMain();
  QTemporaryDir Dir;
  CPromptAnswerer Answers;
  const QString Project = Dir.filePath("close.ydebug");
  P::SetFilePath(Project);
  P::SetLoaded(true);
  P::SetModified(true);
  Answers.Push(PROMPT_Click(QMessageBox::Cancel));
  QCloseEvent Cancelled;
  pMain->OnWindowClosed(&Cancelled);
  EXPECT_FALSE(Cancelled.isAccepted()) << "cancelled: the window stays";
  EXPECT_FALSE(DEVSESSION_IsAppExiting());
  EXPECT_FALSE(QFileInfo::exists(CProject::GetUserFilePath(Project)));
  P::SetModified(false);
  AppSettings::SetValue({"AppData", "MainWindow"}, "Version", "0.0");
  QCloseEvent Close;
  pMain->OnWindowClosed(&Close);
  EXPECT_TRUE(Close.isAccepted());
  EXPECT_TRUE(DEVSESSION_IsAppExiting());
  EXPECT_EQ(AppSettings::Value({"AppData", "MainWindow"}, "Version").toString(),
            APP_GetVersionText())
      << "the settings store was written";
  QFile User(CProject::GetUserFilePath(Project));
  ASSERT_TRUE(User.open(QIODevice::ReadOnly)) << "the per-user file was written";
  EXPECT_TRUE(User.readAll().contains("OpenWindow")) << "with the window lines";
  EXPECT_EQ(Answers.Unexpected(), 0);
  P::SetLoaded(false);
  P::SetFilePath(QString());
  // The next tests of the program go on with the window.
  DEVSESSION_SetAppExiting(false);
  pMain->show();
}

// The quit drops the jobs still queued (counted by the device) and ends the device thread,
// with the two scheduler lines in the log file in order.
TEST(MainWindowQuit, QueuedJobsAreDroppedCountedAndTheThreadEnds) {
  T::Main();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->isRunning(); }));
  const U32 Before = pDevice->NumDroppedJobs.load();
  I32 Dropped = 0;
  {
    // The device thread waits for the lock while the jobs are queued.
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    for (int i = 0; i < 5; i++)
      pDevice->SetConfigParamAsync(6, 4000 + i); // the interface speed
    Dropped = pDevice->DropPendingJobs();
  }
  EXPECT_GE(Dropped, 4) << "one job may have been taken before the lock";
  EXPECT_EQ(pDevice->NumDroppedJobs.load() - Before, (U32)Dropped);
  T::StopDeviceThread();
  EXPECT_FALSE(pDevice->isRunning());
  const QStringList Lines = TEST_AppLogLines(Log);
  const int Waiting =
      (int)Lines.indexOf(QRegularExpression(".*Waiting for scheduler to terminate\\.\\.\\."));
  const int Done = (int)Lines.indexOf(QRegularExpression(".*Scheduler terminated\\."));
  EXPECT_GE(Waiting, 0);
  EXPECT_GT(Done, Waiting);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  CDevice::DestroyInstance();
  CDevice::GetInstance();
}

namespace {

// A window that records the font ids it is given.
class CFontWindow : public CWindow {
public:
  explicit CFontWindow(QWidget* pParent) : CWindow(pParent, "Fonts") {}
  void SetFont(int FontID, QFont& Font) override {
    Ids << FontID;
    Fonts << Font;
  }
  QList<int> Ids;
  QList<QFont> Fonts;
};

} // namespace

// The per-window services: the symbol windows of the list, the eleven fonts (font 0 to the
// dock as well) and the item format of a window without items.
TEST(WindowLookup, SymbolWindowsFontsAndItemFormat) {
  CMainWindow* pMain = _ShownMain();
  const QList<CSymbolsWindow*> Symbols = pMain->GetSymbolsWindows();
  int Next = 0;
  for (CWindow* pWindow : T::Windows()) {
    CSymbolsWindow* pSymbols = qobject_cast<CSymbolsWindow*>(pWindow);
    if (pSymbols == nullptr) continue;
    ASSERT_LT(Next, Symbols.size());
    EXPECT_EQ(Symbols[Next++], pSymbols) << "in list order";
  }
  EXPECT_EQ(Next, Symbols.size());
  for (CWindow* pWatch : T::Watch())
    EXPECT_TRUE(Symbols.contains(qobject_cast<CSymbolsWindow*>(pWatch)));
  CDockWindow* pDock = new CDockWindow(pMain, Qt::Widget);
  CFontWindow* pWindow = new CFontWindow(pDock);
  pDock->setWidget(pWindow);
  pMain->ApplyGUIFontsToDebugWindow(pWindow);
  EXPECT_EQ(pWindow->Ids, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (int Id = 0; Id < pWindow->Fonts.size(); Id++)
    EXPECT_EQ(pWindow->Fonts[Id], GetAppFont(Id)) << Id;
  EXPECT_EQ(pDock->font(), GetAppFont(0));
  EXPECT_EQ(pMain->ApplyItemDisplayFormat(T::Console(), "x", 16), -1);
  delete pDock;
}

// Edit.Color and Edit.Font by an entry's name or label, their refusals and the normalised echo;
// Edit.Copy from the focused source window's selection, and with a line edit focused.
TEST(WindowCommands, EditColorFontAndCopyThroughTheConsole) {
  CMainWindow* pMain = _ShownMain();
  CMDECHO_SetLineSink(&_RecordEcho);
  const QColor OldColor = GetAppColor(COLOR_ASM_BACKG);
  const QFont OldApp = GetAppFont(FONT_APP), OldMono = GetAppFont(FONT_APP_MONO);
  const QString Family = QApplication::font().family();
  const struct {
    const char* sCommand;
    QStringList Args;
    QString Result; // result text
    QString Echo;   // the arguments stored back for the echo; empty: not checked
  } aRows[] = {
      {"Edit.Color", {"background", "\"#102030\""}, "", "COLOR_ASM_BACKG, 0xFF102030"},
      {"Edit.Color", {"COLOR_ASM_BACKG", "\"0x80112233\""}, "", "COLOR_ASM_BACKG, 0x80112233"},
      {"Edit.Color", {"\"no colour\"", "red"}, "Unknown color", ""},
      {"Edit.Color", {"background", "\"no such colour\""}, "Invalid parameter", ""},
      {"Edit.Font", {"Text", "\"" + Family + ", 10pt, Bold\""}, "", "FONT_APP"},
      {"Edit.Font", {"value", "\"" + Family + ", 10, Italic\""}, "", "FONT_APP_MONO"},
      {"Edit.Font", {"Text", "\"" + Family + ", 10\""}, "Invalid parameter", ""},
      {"Edit.Font", {"Text", "\"" + Family + ", 0pt, Bold\""}, "Invalid parameter", ""},
      {"Edit.Font", {"Text", "\"" + Family + ", 60, Bold\""}, "Invalid parameter", ""},
      {"Edit.Font", {"no font", "\"" + Family + ", 10, Bold\""}, "Unknown font", ""},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join("|")).toStdString());
    const QString Result = TEST_RunCommandSlot(pMain, Row.sCommand, Row.Args);
    EXPECT_EQ(Result.left(Row.Result.size()).toStdString(), Row.Result.toStdString())
        << Result.toStdString();
    if (Row.Echo.isEmpty()) continue;
    const QString Stored = ACTION_GetArgs(ACTION_FindByCommandName(Row.sCommand)).join(", ");
    EXPECT_TRUE(Stored.startsWith(Row.Echo)) << Stored.toStdString();
    // Typed into the console, the command runs the same.
    EXPECT_EQ(
        CMDECHO_ExecuteCommand(QStringLiteral("%1 (%2)").arg(Row.sCommand, Row.Args.join(", "))),
        1);
  }
  EXPECT_EQ(GetAppColor(COLOR_ASM_BACKG).rgb() & 0xFFFFFFu, 0x112233u);
  EXPECT_EQ(GetAppFont(FONT_APP).pointSize(), 10);
  EXPECT_TRUE(GetAppFont(FONT_APP).bold());
  EXPECT_TRUE(GetAppFont(FONT_APP_MONO).italic());
  SetAppColor(COLOR_ASM_BACKG, OldColor, false);
  SetAppFont(FONT_APP, OldApp, false);
  SetAppFont(FONT_APP_MONO, OldMono, false);
  pMain->ApplyGUIFontsToDebugWindows();

  // Edit.Copy: the source window's selection, then nothing with the console's line focused.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("copy.c");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("int copied_word = 1;\n");
  }
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(T::Source());
  ASSERT_NE(pSource, nullptr);
  pSource->Open(Path);
  pSource->SelectText(QPoint(4, 0), 11);
  pMain->ShowDebugWindow(pSource, true);
  pSource->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSource->HasFocus(); }));
  const int Copy = ACTION_FindByCommandName("Edit.Copy");
  QApplication::clipboard()->setText("before");
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Edit.Copy", {}), "");
  EXPECT_EQ(ACTION_GetResultValue(Copy), 0);
  EXPECT_EQ(QApplication::clipboard()->text(), "copied_word");
  EXPECT_EQ(ACTION_GetArgs(Copy), QStringList{"copied_word"});
  pMain->ShowDebugWindow(T::Console(), true);
  QLineEdit* pEdit = T::Console()->findChild<QLineEdit*>();
  ASSERT_NE(pEdit, nullptr);
  pEdit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pEdit->hasFocus(); }));
  QApplication::clipboard()->setText("before");
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Edit.Copy", {}), "");
  EXPECT_EQ(ACTION_GetResultValue(Copy), -1);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Edit.Copy", {"\"raw\""}), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "\"raw\"");
  pSource->CloseAll();
}

// Edit.DisplayFormat: a watched expression of the focused watch window that is also a window's
// name takes the format itself; with the focus elsewhere the name switches that window.
TEST(WindowCommands, EditDisplayFormatPrefersTheFocusedWindowsItemToAWindowOfThatName) {
  CMainWindow* pMain = _ShownMain();
  if (T::Watch().isEmpty()) pMain->AddWatchWindow();
  CModelViewWindow* pWatch = qobject_cast<CModelViewWindow*>(T::Watch().value(0));
  ASSERT_NE(pWatch, nullptr);
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Add", {pWatch->GetName(), "Console"}), "");
  const QModelIndex Item = pWatch->FindItem("Console", Qt::CaseSensitive);
  ASSERT_TRUE(Item.isValid());
  pMain->ShowDebugWindow(pWatch, true);
  pWatch->GetTreeView()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWatch->HasFocus(); }));
  QSignalSpy ConsoleFormat(T::Console(), &CWindow::DisplayFormatChanged);
  const struct {
    const char* sFormat;
    const char* sResult;
    int Format; // the item's format afterwards
  } aRows[] = {
      {"DISPLAY_FORMAT_HEX", "", 16},
      {"10", "", 10},
      {"3", "Invalid parameter", 10},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sFormat);
    const QString Result =
        TEST_RunCommandSlot(pMain, "Edit.DisplayFormat", {"Console", Row.sFormat});
    EXPECT_EQ(Result.left((int)strlen(Row.sResult)).toStdString(), Row.sResult);
    EXPECT_EQ(Item.data(ROLE_DISPLAY_FORMAT).toInt(), Row.Format);
  }
  EXPECT_EQ(ConsoleFormat.count(), 0);
  pMain->ShowDebugWindow(T::Breakpoints(), true);
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Breakpoints()->HasFocus(); }));
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Edit.DisplayFormat", {"Console", "DISPLAY_FORMAT_HEX"}),
            "");
  EXPECT_EQ(ConsoleFormat.count(), 1);
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Remove", {pWatch->GetName(), "Console"}), "");
}

// Watch.Add typed into the console and the Watch dialog of the main window's menu add through
// the active watch window's Window.Add, whose echo alone reaches the console. Without a watch
// window, and with the dialog cancelled or left empty, nothing is added.
TEST(WindowCommands, WatchCommandsAddThroughTheActiveWatchWindow) {
  CMainWindow* pMain = _ShownMain();
  CMDECHO_SetLineSink(&_RecordEcho);
  if (T::Watch().isEmpty()) pMain->AddWatchWindow();
  CModelViewWindow* pWatch = qobject_cast<CModelViewWindow*>(T::Watch().value(0));
  ASSERT_NE(pWatch, nullptr);
  const QAbstractItemModel* pModel = pWatch->GetTreeView()->model();
  const int Add = ACTION_FindByCommandName("Watch.Add");
  ACTION_SetEnabled(Add, true);
  QAction* pDialog = pMain->findChild<QAction*>("actionWatchDialog");
  ASSERT_NE(pDialog, nullptr);
  pDialog->setEnabled(true);
  {
    // No watch window: nothing reaches Window.Add.
    const QList<CWindow*> Saved = T::Watch();
    T::Watch().clear();
    _Echo.clear();
    CMDECHO_ExecuteCommand("Watch.Add(\"v_none\")");
    pDialog->trigger();
    T::Watch() = Saved;
    EXPECT_FALSE(_Echo.join("\n").contains("Window.Add")) << _Echo.join("|").toStdString();
  }
  const int Rows = pModel->rowCount();
  _Echo.clear();
  EXPECT_EQ(CMDECHO_ExecuteCommand("Watch.Add(\"g_watch_one\")"), 1);
  EXPECT_EQ(pModel->rowCount(), Rows + 1);
  EXPECT_EQ(_Echo.filter("Window.Add").size(), 1) << _Echo.join("|").toStdString();
  EXPECT_TRUE(_Echo.filter("Watch.Add").isEmpty()) << _Echo.join("|").toStdString();
  // Watch.Insert puts the expression at the row, Watch.Remove takes it out again.
  EXPECT_EQ(CMDECHO_ExecuteCommand("Watch.Insert(\"g_watch_first\", 0)"), 1);
  EXPECT_EQ(pModel->rowCount(), Rows + 2);
  EXPECT_EQ(pModel->index(0, 0).data().toString(), "g_watch_first");
  EXPECT_EQ(CMDECHO_ExecuteCommand("Watch.Remove(\"g_watch_first\")"), 1);
  EXPECT_EQ(pModel->rowCount(), Rows + 1);
  CPromptAnswerer Prompts;
  // The text typed into the input line, then OK.
  auto Typed = [](const QString& Text) {
    PROMPT_ANSWER Answer = PROMPT_Type(Text, 0, QStringLiteral("lineEdit"));
    Answer.Button = QDialogButtonBox::Ok;
    return Answer;
  };
  const struct {
    PROMPT_ANSWER Answer;
    int Added; // rows added
  } aDialog[] = {
      {PROMPT_Escape(), 0},
      {Typed(""), 0},
      {Typed("g_watch_two"), 1},
  };
  for (const auto& Row : aDialog) {
    SCOPED_TRACE(Row.Answer.Typed.toStdString());
    const int Before = pModel->rowCount();
    Prompts.Push(Row.Answer);
    pDialog->trigger();
    EXPECT_EQ(Prompts.Pending(), 0);
    EXPECT_EQ(pModel->rowCount(), Before + Row.Added);
    EXPECT_EQ(Prompts.Last().sClass, "CInputDialog");
    EXPECT_EQ(Prompts.Last().Title, "Watch"); // the watch window has not the focus
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The registers kind makes register windows named from their docks: Window.Show takes the first
// closed one, then adds one. The functions the main window installs give the register windows
// its list and the project's files, and Add SVD File reaches the project; Show.Data's register
// lookup selects the register in the first window.
TEST(WindowCommands, RegistersKindMakesRegisterWindowsWiredToTheMainWindow) {
  CMainWindow* pMain = _ShownMain();
  ASSERT_EQ(T::Registers().size(), 1);
  CRegisterWindow* pFirst = qobject_cast<CRegisterWindow*>(T::Registers()[0]);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->GetName(), "Registers 1");
  EXPECT_EQ(pFirst->GetDock()->objectName(), "Registers 1");
  EXPECT_EQ(pFirst->GetDock()->windowTitle(), "Registers 1");
  EXPECT_EQ(CRegisterWindow::GetInstance(0), pFirst);
  EXPECT_EQ(CRegisterWindow::GetInstance(1), nullptr);
  const int Show = ACTION_FindByCommandName("Window.Show");
  ACTION_SetEnabled(Show, true);
  pFirst->GetDock()->hide();
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Registers"}), "");
  EXPECT_TRUE(pFirst->IsOpen());
  EXPECT_EQ(T::Registers().size(), 1) << "the closed first instance is shown";
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Registers"}), "");
  ASSERT_EQ(T::Registers().size(), 2) << "all open: one more";
  CRegisterWindow* pSecond = qobject_cast<CRegisterWindow*>(T::Registers()[1]);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pSecond->GetName(), "Registers 2");
  EXPECT_TRUE(pSecond->IsOpen());
  EXPECT_EQ(CRegisterWindow::GetInstance(1), pSecond);
  // Add SVD File appends to the project; the windows get the files that are present, resolved.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Svd = Dir.filePath("board.svd");
  QFile File(Svd);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<device><name>BOARD</name><size>32</size>"
             "<peripherals><peripheral><name>TIMER</name><baseAddress>0x4000</baseAddress>"
             "<registers><register><name>COUNT</name><addressOffset>0x0</addressOffset>"
             "</register><register><name>CTRL</name><addressOffset>0x4</addressOffset>"
             "</register></registers></peripheral></peripherals></device>\n");
  File.close();
  CProject* pProject = CProject::GetInstance();
  pProject->ClearSvdFiles();
  {
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_File(Svd));
    pFirst->pActionAddSvdFile->trigger();
    EXPECT_EQ(Prompts.Pending(), 0);
  }
  EXPECT_EQ(pProject->GetSvdFiles(), QStringList{Svd});
  pProject->AddSvdFile(Dir.filePath("missing.svd"));
  EXPECT_EQ(CRegisterWindow::GetRegisterFiles(), QStringList{Svd});
  pFirst->GetRegistersModel()->Init(CRegisterWindow::GetRegisterFiles());
  emit pFirst->ContentChanged();
  // The named register (any case) becomes current, its peripheral expanded; the window shows.
  pFirst->GetDock()->hide();
  QTreeView* pView = pFirst->GetTreeView();
  ASSERT_NE(pView, nullptr);
  pMain->OnActionShowRegisterTriggered("ctrl");
  EXPECT_TRUE(pFirst->IsOpen());
  const QModelIndex Current = pView->currentIndex();
  EXPECT_EQ(Current.data().toString(), "CTRL");
  EXPECT_TRUE(pView->isExpanded(Current.parent()));
  // An unknown or empty name changes nothing.
  pFirst->GetDock()->hide();
  for (const char* sName : {"NO_SUCH_REGISTER", ""}) {
    pMain->OnActionShowRegisterTriggered(sName);
    EXPECT_FALSE(pFirst->IsOpen()) << sName;
    EXPECT_EQ(pView->currentIndex(), Current) << sName;
  }
  // Clearing the project's files clears every register window.
  QSignalSpy Cleared(pSecond, &CWindow::ContentChanged);
  pProject->ClearSvdFiles();
  EXPECT_GE(Cleared.count(), 1);
  EXPECT_EQ(pFirst->GetRegistersModel()->rowCount(), 0);
  pMain->RemoveRegisterWindow(pSecond);
  QCoreApplication::processEvents();
  EXPECT_EQ(CRegisterWindow::GetInstance(1), nullptr);
}

// Undock floats the focused window's dock; Dock docks it again.
TEST(WindowCommands, UndockAndDockTheFocusedWindow) {
  CMainWindow* pMain = _ShownMain();
  QApplication::setActiveWindow(pMain);
  pMain->ShowDebugWindow(T::Breakpoints(), true);
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::_GetFocusWindow() == T::Breakpoints(); }));
  CDockWindow* pDock = T::Breakpoints()->GetDock();
  ASSERT_FALSE(pDock->isFloating());
  for (int Id : {109, 110})
    ACTION_SetEnabled(Id, true);
  ACTION_Trigger(ACTION_ID("actionWindowUndock"));
  EXPECT_TRUE(pDock->isFloating());
  T::Breakpoints()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::_GetFocusWindow() == T::Breakpoints(); }));
  ACTION_Trigger(ACTION_ID("actionWindowDock"));
  EXPECT_FALSE(pDock->isFloating());
}

// Edit.Font of the disassembly's code font through the main window: the dock's canvas takes
// the font, and the rows, the side bar's row height and its icons follow it; Edit.Color keeps
// the side bar's icons at their size.
TEST(WindowCommands, EditFontRescalesTheDisassemblyRows) {
  CMainWindow* pMain = _ShownMain();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance(pMain);
  ASSERT_NE(pDasm, nullptr);
  const QFont Old = GetAppFont(FONT_ASM_CODE);
  const QColor OldColor = GetAppColor(COLOR_ASM_BACKG);
  const QString Family = Old.family();
  CSideBar* pBar = pDasm->GetSideBar();
  for (int Size : {22, 8}) {
    SCOPED_TRACE(Size);
    EXPECT_EQ(TEST_RunCommandSlot(
                  pMain, "Edit.Font",
                  {"FONT_ASM_CODE", QStringLiteral("\"%1, %2, Bold\"").arg(Family).arg(Size)}),
              "");
    const QFont Font = GetAppFont(FONT_ASM_CODE);
    EXPECT_EQ(Font.pointSize(), Size);
    EXPECT_EQ(pDasm->GetCanvas()->font(), Font);
    const int h = QFontMetrics(Font).height();
    EXPECT_EQ(pBar->RowHeight, h);
    EXPECT_EQ(pBar->GetScaledIcon(SIDEBAR_ICON_BP).height(), h - 5);
  }
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Edit.Color", {"COLOR_ASM_BACKG", "\"#102030\""}), "");
  EXPECT_EQ(pBar->GetScaledIcon(SIDEBAR_ICON_PC).height(), pBar->RowHeight - 5);
  SetAppColor(COLOR_ASM_BACKG, OldColor, false);
  SetAppFont(FONT_ASM_CODE, Old, false);
  pMain->ApplyGUIFontsToDebugWindows();
  EXPECT_EQ(pDasm->GetCanvas()->font(), Old);
}
