// The main window's services to windows and commands, and its reactions to plug-in changes,
// with the ARM core plug-in on the simulated board.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/probeif.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/CTargetExceptionDialog.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/projscript.h"
#include "script/action.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_prompt.h"

namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_services_test"); }
  static QList<CWindow*>& Memory() { return Main()->m_MemoryWindows; }
  static QList<CWindow*>& Watch() { return Main()->m_WatchWindows; }
  static int& ActiveMemory() { return Main()->m_ActiveMemoryWindow; }
  static int& ActiveWatch() { return Main()->m_ActiveWatchWindow; }
  static CConsoleWindow* Console() {
    return qobject_cast<CConsoleWindow*>(Main()->m_ConsoleWindow);
  }
  static int AskSaveProjectChanges() { return Main()->_AskSaveProjectChanges(); }
  static void CheckBreakAtSymbol(U64 PC, I32 Reason) { Main()->_CheckBreakAtSymbol(PC, Reason); }
  static int ReinitCorePlugin() { return Main()->ReinitCorePlugin(); }
};

template <> class CProjectTest<CThisFile> {
public:
  static void SetModified(bool Modified) { CProject::GetInstance()->_Modified = Modified; }
  static void SetFilePath(const QString& Path) { PROJSCRIPT_SetFilePath(Path); }
};

namespace {

using T = CMainWindowTest<CThisFile>;

const char _sDevice[] = "SIM-M3-256K";

// The lines that contain Text.
QStringList _LinesWith(const QString& Path, const QString& Text) {
  return TEST_AppLogLines(Path).filter(Text);
}

// The core id of a simulated device; -1 when the probe does not know it.
int _CoreIdOf(const char* sDevice) {
  U64 CoreId = 0;
  return CDevice::GetInstance()->GetDeviceInfo(sDevice, &CoreId) == 0 ? (int)CoreId : -1;
}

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

} // namespace

// Loading, reconfiguring and unloading the real ARM plug-in: one signal to every window, the
// loaded and unloaded lines with the path.
TEST(PluginNotifications, CorePluginLoadedReconfiguredUnloaded) {
  CMainWindow* pMain = _ShownMain();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  strcpy((char*)CDevice::GetInstance()->GetConfigParamPtr(DCP_DEVICE_NAME), _sDevice);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  const int M3 = _CoreIdOf("SIM-M3-256K"), M0 = _CoreIdOf("SIM-M0-64K");
  ASSERT_GE(M3, 0);
  ASSERT_GE(M0, 0);
  Core::DeinitPlugin();
  QSignalSpy Loaded(pMain, &CMainWindow::PluginLoaded);
  QSignalSpy Reconfigured(pMain, &CMainWindow::PluginReconfigured);
  QSignalSpy Unloaded(pMain, &CMainWindow::PluginUnloaded);
  ASSERT_EQ(pMain->LoadCorePlugin(M3, false), Core::SELECT_LOADED);
  const QString Path = QString::fromUtf8(Core::GetLoadedPluginPath());
  ASSERT_EQ(Loaded.count(), 1);
  EXPECT_EQ(Loaded[0][0].toString(), Path);
  EXPECT_EQ(Loaded[0][1].value<PLUGIN_TYPES>(), (PLUGIN_TYPES)0);
  EXPECT_EQ(_LinesWith(Log, "Target core support plugin loaded: " + Path).size(), 1);
  EXPECT_EQ(pMain->LoadCorePlugin(M0, false), Core::SELECT_RECONFIGURED);
  EXPECT_EQ(Reconfigured.count(), 1);
  EXPECT_LT(pMain->LoadCorePlugin(0x7F000000, false), 0);
  ASSERT_EQ(Unloaded.count(), 1);
  EXPECT_EQ(Unloaded[0][0].toString(), Path);
  EXPECT_EQ(_LinesWith(Log, "Target core support plugin unloaded: " + Path).size(), 1);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// A path too long for the line is cut at a character boundary: at most 255 bytes, valid UTF-8.
TEST(PluginNotifications, LongPathsAreCutAtACharacterBoundary) {
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const struct {
    QString Path;
    const char* sWhat;
  } aCases[] = {{QString("/p/") + QString(300, QChar(0x00E9)), "two-byte characters"},
                {QString("/p/") + QString(300, QChar(0x20AC)), "three-byte characters"},
                {QString("/q/") + QString(300, 'a'), "ASCII"},
                {QString(), "empty path"}};
  int n = 0;
  for (const auto& Case : aCases) {
    YFile::CloseLogFile(YFile::LOG_FILE_APP);
    const QString Log = Dir.filePath(QString("case%1.log").arg(n++));
    ASSERT_TRUE(TEST_WriteAppLogTo(Log));
    pMain->OnPluginUnloaded(Case.Path, (PLUGIN_TYPES)0);
    const QStringList aLines = _LinesWith(Log, "Target core support plugin unloaded:");
    ASSERT_EQ(aLines.size(), 1) << Case.sWhat;
    const QString Line = aLines[0].mid(aLines[0].indexOf("Target core"));
    EXPECT_LE(Line.toUtf8().size(), 255) << Case.sWhat;
    EXPECT_FALSE(Line.contains(QChar::ReplacementCharacter)) << Case.sWhat;
    const QString Expected =
        ("Target core support plugin unloaded: " + Case.Path).left(Line.size()).trimmed();
    EXPECT_EQ(Line, Expected) << Case.sWhat;
    if (Case.Path.size() > 100) {
      EXPECT_GE(Line.toUtf8().size(), 253) << Case.sWhat;
    }
  }
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// The block separators of the three number bases; values above 6 give the punctuation space.
TEST(MainWindowServices, BlockSeparatorPreferences) {
  CMainWindow* pMain = T::Main();
  const QChar aChars[] = {QChar(), QChar(0x2008), ' ', ',', ':', '_', '\''};
  const struct {
    int Pref;
    QChar (*pfGet)();
  } aPrefs[] = {{PREF_BIN_BLOCK_SEPARATOR, &StrConv::BinBlockSeparator},
                {PREF_DEC_BLOCK_SEPARATOR, &StrConv::DecBlockSeparator},
                {PREF_HEX_BLOCK_SEPARATOR, &StrConv::HexBlockSeparator}};
  for (const auto& Pref : aPrefs) {
    for (int Value = 0; Value <= 9; Value++) {
      pMain->SetPreference(Pref.Pref, Value);
      const QChar Expected = Value <= 6 ? aChars[Value] : QChar(0x2008);
      EXPECT_EQ(Pref.pfGet(), Expected) << Pref.Pref << " " << Value;
    }
    pMain->SetPreference(Pref.Pref, 1);
  }
}

// Getters: none outside the list; the active watch window falls back to the first.
TEST(MainWindowServices, InstanceGetters) {
  CMainWindow* pMain = T::Main();
  EXPECT_EQ(pMain->GetMemoryWindow(-1), nullptr);
  EXPECT_EQ(pMain->GetMemoryWindow(T::Memory().size()), nullptr);
  EXPECT_EQ(pMain->GetMemoryWindow(0), T::Memory().value(0));
  EXPECT_NE(pMain->GetRegisterWindow(0), nullptr);
  EXPECT_EQ(pMain->GetWatchWindow(0), T::Watch().value(0));
  EXPECT_EQ(pMain->GetSmartViewWindow(5), nullptr);
  const int Saved = T::ActiveWatch();
  T::ActiveWatch() = T::Watch().size() + 3;
  EXPECT_EQ(pMain->GetActiveWatchWindow(), T::Watch().value(0));
  T::ActiveWatch() = -1;
  EXPECT_EQ(pMain->GetActiveWatchWindow(), nullptr);
  T::ActiveWatch() = Saved;
  // No window handles an unknown action; the main window is not asked again.
  EXPECT_EQ(pMain->PerformAction(987654), -1);
}

// The focused Memory instance becomes the active one and the console's command listener; a
// widget elsewhere unregisters every instance.
TEST(MainWindowServices, FocusTrackingOfMemoryInstances) {
  CMainWindow* pMain = T::Main();
  while (T::Memory().size() < 2)
    pMain->AddMemoryWindow();
  pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain));
  pMain->activateWindow();
  CWindow* pSecond = T::Memory()[1];
  pMain->ShowDebugWindow(pSecond, true);
  pSecond->setFocusPolicy(Qt::StrongFocus);
  pSecond->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return T::ActiveMemory() == 1; }, 2000));
  EXPECT_TRUE(T::Console()->IsCommandListener(pSecond));
  EXPECT_FALSE(T::Console()->IsCommandListener(T::Memory()[0]));
  QLineEdit* pOther = T::Console()->GetForm().pLineEdit;
  pMain->ShowDebugWindow(T::Console(), true);
  pOther->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !T::Console()->IsCommandListener(pSecond); }, 2000));
  EXPECT_EQ(T::ActiveMemory(), 1); // kept until another instance is focused
}

// The application font reaches the menu bar; other fonts change nothing there.
TEST(MainWindowServices, SetFontTakesTheApplicationFontOnly) {
  CMainWindow* pMain = T::Main();
  QFont Font("DejaVu Sans", 13);
  pMain->SetFont(FONT_CONSOLE, Font);
  EXPECT_NE(pMain->menuBar()->font().pointSize(), 13);
  pMain->SetFont(FONT_APP, Font);
  EXPECT_EQ(pMain->menuBar()->font().pointSize(), 13);
}

// A new application font reaches the children that have style sheets of their own (setting
// the sheet again works them out under it); the same font again is taken as it stands.
TEST(MainWindowServices, SetFontRestylesStyledChildrenForANewFont) {
  CMainWindow* pMain = T::Main();
  QList<QWidget*> aStyled;
  for (QWidget* pChild : pMain->findChildren<QWidget*>()) {
    if (!pChild->styleSheet().isEmpty()) aStyled << pChild;
  }
  ASSERT_FALSE(aStyled.isEmpty());
  const QFont Saved = GetAppFont(FONT_APP);
  for (int Points : {15, 11}) {
    QFont Font("DejaVu Sans", Points);
    SetAppFont(FONT_APP, Font, false);
    pMain->ApplyGUIFontsToDebugWindows();
    pMain->ApplyGUIFontsToDebugWindows();
    for (QWidget* pChild : aStyled) {
      EXPECT_EQ(pChild->font().pointSize(), Points) << pChild->objectName().toStdString();
    }
  }
  SetAppFont(FONT_APP, Saved, false);
  pMain->ApplyGUIFontsToDebugWindows();
}

// The project question before the documents close: No goes on, Cancel stops, Yes saves; a
// failed save is reported and stops the close, so that no change is lost.
TEST(MainWindowServices, CloseAllDocumentsAsksForTheProject) {
  T::Main();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  CPromptAnswerer Answers;
  CProjectTest<CThisFile>::SetModified(false);
  EXPECT_EQ(T::Main()->CloseAllDocuments(), 0);
  EXPECT_TRUE(Answers.Seen.isEmpty());
  const struct {
    int Button;
    const char* sFile;
    int Expected;
    const char* sWhat;
  } aCases[] = {
      {QMessageBox::No, "", 0, "No"},
      {QMessageBox::Cancel, "", 2, "Cancel"},
      {QMessageBox::Yes, "/nonexistent/dir/p.ydebug", 2, "Yes, the save fails"},
      {QMessageBox::Yes, "", 2, "Yes without a file, the save-as fails"},
  };
  for (const auto& Case : aCases) {
    CProjectTest<CThisFile>::SetModified(true);
    CProjectTest<CThisFile>::SetFilePath(Case.sFile);
    const int Errors = _LinesWith(Log, "Project not saved").size();
    Answers.Push(PROMPT_Click(Case.Button));
    EXPECT_EQ(T::Main()->CloseAllDocuments(), Case.Expected) << Case.sWhat;
    ASSERT_FALSE(Answers.Seen.isEmpty());
    EXPECT_EQ(Answers.Last().Title.trimmed(), "Save Project Changes?");
    EXPECT_EQ(Answers.Last().Text, "The current project was modified. Save changes?");
    EXPECT_EQ(_LinesWith(Log, "Project not saved").size() - Errors,
              Case.Button == QMessageBox::Yes ? 1 : 0)
        << Case.sWhat;
  }
  EXPECT_EQ(Answers.Unexpected(), 0);
  CProjectTest<CThisFile>::SetModified(false);
  CProjectTest<CThisFile>::SetFilePath(QString());
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// A halt at the break-at symbol in its reset mode: the flag, the signal and the log-file line
// with the PC in hexadecimal; a halt by reset, another PC, another mode or an attached
// session does nothing.
TEST(MainWindowServices, BreakAtSymbolCheck) {
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const struct {
    I64 ResetMode;
    I64 Attached;
    U64 PC;
    I32 Reason;
    bool Done;
    const char* sWhat;
  } aCases[] = {
      {1, 0, 0x1A2B, 2, true, "at the symbol"}, {1, 0, 0x1A2B, 1, false, "halt reason 1"},
      {1, 0, 0x1A2C, 2, false, "another PC"},   {0, 0, 0x1A2B, 2, false, "another reset mode"},
      {1, 1, 0x1A2B, 2, false, "attached"},
  };
  int n = 0;
  for (const auto& Case : aCases) {
    YFile::CloseLogFile(YFile::LOG_FILE_APP);
    const QString Log = Dir.filePath(QString("case%1.log").arg(n++));
    ASSERT_TRUE(TEST_WriteAppLogTo(Log));
    SYSVAR_SetInt(VAR_RESET_MODE, Case.ResetMode);
    SYSVAR_SetInt(VAR_FLAG_ATTACHED, Case.Attached);
    SYSVAR_SetInt(VAR_BREAK_AT_THIS_PC, 0x1A2B);
    SYSVAR_SetInt(VAR_RUN_TO_SYMBOL_DONE, 0);
    QSignalSpy Done(pMain, &CMainWindow::RunToSymbolDone);
    T::CheckBreakAtSymbol(Case.PC, Case.Reason);
    EXPECT_EQ(SYSVAR_GetInt(VAR_RUN_TO_SYMBOL_DONE), Case.Done ? 1 : 0) << Case.sWhat;
    EXPECT_EQ(Done.count(), Case.Done ? 1 : 0) << Case.sWhat;
    // The log writes the line with a capital first letter.
    EXPECT_EQ(_LinesWith(Log, "ebugger has breaked at symbol 0x1a2b").size(), Case.Done ? 1 : 0)
        << Case.sWhat;
  }
  SYSVAR_SetInt(VAR_RESET_MODE, 0);
  SYSVAR_SetInt(VAR_FLAG_ATTACHED, 0);
  SYSVAR_SetInt(VAR_BREAK_AT_THIS_PC, -1);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

namespace {

// A test script: counts its initialisations; the engine makes them unless told to fail.
QStringList _aInits; // "path:type" of each CallInit, in order
bool _EngineFails = false;
class CTestScript : public CJavaScript {
public:
  using CJavaScript::CJavaScript;
  // Loads without a file; a path already held is refused, as a script's own loading does.
  int Load() override {
    return CJavaScriptManager::GetInstance()->GetScript(GetFilePath()) != nullptr ? 0 : 1;
  }
  int CallInit() override {
    _aInits << QString("%1:%2").arg(GetFilePath()).arg(GetType());
    return 0;
  }
};
CJavaScript* _TestEngine(const QString& FilePath, int Type, QString* pError) {
  if (!_EngineFails) return new CTestScript(Type, FilePath);
  *pError = QStringLiteral("syntax error");
  return nullptr;
}

int _NumScripts() {
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  return pManager->GetScripts(JS_TYPE_RTOS).size() + pManager->GetScripts(JS_TYPE_DASM).size() +
         pManager->GetScripts(JS_TYPE_SMART_VIEW).size();
}

} // namespace

// With the default engine a script file that cannot be read loads nothing, with one log line;
// an unknown kind is refused with one line too.
TEST(PluginScripts, NoEngineLoadsNothing) {
  T::Main();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  CJavaScriptManager::SetEngine(nullptr);
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  EXPECT_EQ(pManager->LoadScript(JS_TYPE_SMART_VIEW, "/s/view.js"), -1);
  EXPECT_EQ(pManager->GetScript("/s/view.js"), nullptr);
  EXPECT_FALSE(pManager->HasScript(JS_TYPE_SMART_VIEW));
  // The log writes the line with a capital first letter.
  EXPECT_EQ(_LinesWith(Log, "Script error: /s/view.js:failed to read script file contents or "
                            "script file is empty")
                .size(),
            1);
  CJavaScriptManager::SetEngine(&_TestEngine);
  EXPECT_EQ(pManager->LoadScript(7, "/s/other.js"), -1);
  EXPECT_EQ(_LinesWith(Log, "unknown script type 7").size(), 1);
  CJavaScriptManager::SetEngine(nullptr);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// Scripts of the three types: loaded, initialised once when announced, reloaded as the same
// type (a failed reload leaves none), one per path, and all gone when the project closes.
TEST(PluginScripts, LoadReloadAndUnloadWithTheProject) {
  CMainWindow* pMain = T::Main();
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  CJavaScriptManager::SetEngine(&_TestEngine);
  _EngineFails = false;
  _aInits.clear();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_RTOS, "/s/rtos.js"), 0);
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_DASM, "/s/dasm.js"), 0);
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_SMART_VIEW, "/s/view.js"), 0);
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_SMART_VIEW, "/s/view2.js"), 0);
  EXPECT_EQ(_NumScripts(), 4);
  for (const char* sPath : {"/s/rtos.js", "/s/dasm.js", "/s/view.js", "/s/none.js"})
    pMain->OnJavaScriptLoaded(sPath);
  EXPECT_EQ(_aInits, QStringList({"/s/rtos.js:0", "/s/dasm.js:1", "/s/view.js:2"}));
  // Reloads.
  _aInits.clear();
  CJavaScript* pOld = pManager->GetScript("/s/view.js");
  EXPECT_EQ(pMain->ReloadPluginScript("/s/view.js"), 0);
  CJavaScript* pNew = pManager->GetScript("/s/view.js");
  ASSERT_NE(pNew, nullptr);
  EXPECT_NE(pNew, pOld);
  EXPECT_EQ(pNew->GetType(), JS_TYPE_SMART_VIEW);
  EXPECT_EQ(_aInits, QStringList({"/s/view.js:2"}));
  EXPECT_EQ(pMain->ReloadPluginScript("/s/none.js"), -1);
  _EngineFails = true;
  EXPECT_EQ(pMain->ReloadPluginScript("/s/dasm.js"), -1);
  EXPECT_EQ(pManager->GetScript("/s/dasm.js"), nullptr);
  EXPECT_EQ(_NumScripts(), 3);
  _EngineFails = false;
  // A second load of a held path fails; the loaded script stays.
  CJavaScript* pHeld = pManager->GetScript("/s/view2.js");
  EXPECT_EQ(pManager->LoadScript(JS_TYPE_DASM, "/s/view2.js"), -1);
  EXPECT_EQ(pManager->GetScript("/s/view2.js"), pHeld);
  EXPECT_EQ(pManager->GetScripts(JS_TYPE_SMART_VIEW).size(), 2);
  EXPECT_EQ(_NumScripts(), 3);
  // The project closes.
  pMain->OnProjectFileClosed(QString());
  for (int Type = 0; Type < JS_NUM_TYPES; Type++)
    EXPECT_TRUE(pManager->GetScripts(Type).isEmpty()) << Type;
  EXPECT_EQ(pManager->GetNumScripts(), 0);
  CJavaScriptManager::SetEngine(nullptr);
}

// An RTOS plug-in loaded with no session running: its initialisation logged, its session view
// ended then started again; without an RTOS plug-in nothing is called or logged.
TEST(PluginNotifications, RTOSPluginLoaded) {
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  ASSERT_FALSE(CDevice::GetInstance()->IsConnected());
  EXPECT_FALSE(OSPLUGIN_IsLoaded());
  pMain->OnPluginLoaded("/p/rtos.so", (PLUGIN_TYPES)1);
  EXPECT_TRUE(_LinesWith(Log, "OnInit returns").isEmpty());
  OSPLUGIN_SetHost(TEST_RecordingRtosHost());
  TEST_RtosCalls().clear();
  pMain->OnPluginLoaded("/p/rtos.so", (PLUGIN_TYPES)1);
  EXPECT_EQ(TEST_RtosCalls(), QStringList({"init", "end", "start"}));
  EXPECT_EQ(_LinesWith(Log, "nInit returns 7").size(), 1);
  // Another type than the core plug-in leaves the caches alone.
  QSignalSpy Updated(pMain, &CMainWindow::InstCacheUpdated);
  pMain->OnPluginReconfigured("/p/rtos.so", (PLUGIN_TYPES)1);
  EXPECT_EQ(Updated.count(), 0);
  OSPLUGIN_SetHost(nullptr);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

namespace {

const char _sExceptionTitle[] = "HardFault";
const char _sExceptionText[] = "A bus fault escalated:\nprecise data access at 0x20010000";
int _nExceptionCalls = 0;
bool _ExceptionGiven = true;
// Fills every byte it is given, the last one included: the caller ends the text itself.
int _ExceptionRecord(U8* pRecord, U32 Size) {
  _nExceptionCalls++;
  if (Size != TEXCEPT_RECORD_SIZE || !_ExceptionGiven) return 0;
  memset(pRecord, 'x', Size);
  pRecord[TEXCEPT_OFF_VALID] = 1;
  memcpy(pRecord + TEXCEPT_OFF_TITLE, _sExceptionTitle, sizeof(_sExceptionTitle));
  memcpy(pRecord + TEXCEPT_OFF_TEXT, _sExceptionText, sizeof(_sExceptionText));
  return 0;
}

} // namespace

// The plug-in's record fills the dialog; the preference, the session check box and an empty
// record keep it hidden.
TEST(MainWindowServices, TargetExceptionDialog) {
  CMainWindow* pMain = T::Main();
  static CORE_PLUGIN_API API = {};
  const CORE_PLUGIN_API* pOld = Core::GetPluginAPI();
  if (pOld != nullptr) API = *pOld;
  API.pfExceptionText = &_ExceptionRecord;
  Core::SetPluginAPI(&API);
  CTargetExceptionDialog* pDialog = CTargetExceptionDialog::GetInstance();
  ASSERT_NE(pDialog, nullptr);
  const struct {
    bool Disabled, DoNotShow, Given;
    int Calls;
    bool Shown;
    const char* sWhat;
  } aCases[] = {
      {false, false, true, 1, true, "shown"},
      {true, false, true, 0, false, "preference"},
      {false, true, true, 0, false, "check box"},
      {false, false, false, 1, false, "no exception"},
  };
  for (const auto& Case : aCases) {
    pDialog->hide();
    SYSVAR_SetInt(PREF_DISABLE_TARGET_EXCEPTION_DLG, Case.Disabled ? 1 : 0);
    pDialog->SetDoNotShowAgain(Case.DoNotShow);
    _ExceptionGiven = Case.Given;
    _nExceptionCalls = 0;
    pMain->ShowTargetExceptionDialogIfRequired();
    EXPECT_EQ(_nExceptionCalls, Case.Calls) << Case.sWhat;
    EXPECT_EQ(pDialog->isVisible(), Case.Shown) << Case.sWhat;
    if (Case.Shown) {
      EXPECT_EQ(pDialog->windowTitle(), _sExceptionTitle);
      EXPECT_EQ(pDialog->GetText(), _sExceptionText);
    }
  }
  pDialog->hide();
  pDialog->SetDoNotShowAgain(false);
  SYSVAR_SetInt(PREF_DISABLE_TARGET_EXCEPTION_DLG, 0);
  Core::SetPluginAPI(pOld);
}

// A symbol shown in one of the watch windows is found by its serial, in the first window that
// shows it; an unknown serial finds none. (The locals and globals windows join the search once
// they show symbols.)
TEST(MainWindowServices, FindSymbolItemById) {
  CMainWindow* pMain = T::Main();
  while (T::Watch().size() < 2)
    pMain->AddWatchWindow();
  CSymbolsWindow* pFirst = qobject_cast<CSymbolsWindow*>(T::Watch()[0]);
  CSymbolsWindow* pSecond = qobject_cast<CSymbolsWindow*>(T::Watch()[1]);
  ASSERT_TRUE(pFirst != nullptr && pSecond != nullptr);
  CSymbol Counter, Index;
  Counter.SetName("counter");
  Index.SetName("index");
  ASSERT_TRUE(pFirst->GetSymbolsModel()->InsertRootSymbol(Counter, 0));
  ASSERT_TRUE(pSecond->GetSymbolsModel()->InsertRootSymbol(Index, 0));
  ASSERT_TRUE(pSecond->GetSymbolsModel()->InsertRootSymbol(Counter, 1));
  CSymbol* pCounterRow = pFirst->GetSymbolsModel()->GetRoot(0);
  CSymbol* pIndexRow = pSecond->GetSymbolsModel()->GetRoot(0);
  EXPECT_EQ(pMain->FindSymbolItemById(pCounterRow->GetSerial()), pCounterRow);
  EXPECT_EQ(pMain->FindSymbolItemById(pIndexRow->GetSerial()), pIndexRow);
  EXPECT_EQ(pMain->FindSymbolItemById(0xFFFFFFF0u), nullptr);
  const U32 Serial = pIndexRow->GetSerial();
  pFirst->GetSymbolsModel()->Clear();
  pSecond->GetSymbolsModel()->Clear();
  EXPECT_EQ(pMain->FindSymbolItemById(Serial), nullptr);
}

namespace {

// A small plug-in's constant enumeration: its count, then its records; a record whose name
// fills its whole buffer has no terminator of its own.
struct TEST_CONST {
  const char* sName;
  const char* sText;
  U32 Value;
};
const TEST_CONST* _paConsts = nullptr;
int _NumConsts = 0;   // what index -1 answers
int _NumRecords = 0;  // records that exist
int _nRecordAsks = 0; // record queries seen
int _ListConsts(int Index, CORE_CONST_RECORD* pRecord) {
  if (Index < 0) return _NumConsts;
  _nRecordAsks++;
  if (pRecord == nullptr || Index >= _NumRecords) return -1;
  memset(pRecord, 'Z', sizeof(*pRecord));
  const TEST_CONST& c = _paConsts[Index];
  pRecord->Value = c.Value;
  pRecord->Flags = 0;
  memcpy(pRecord->acName, c.sName, qMin(strlen(c.sName) + 1, sizeof(pRecord->acName)));
  memcpy(pRecord->acDisplayText, c.sText, strlen(c.sText) + 1);
  return 0;
}

} // namespace

// A loaded core plug-in's constants become script constants; a count of 0 defines nothing; a
// huge count is bounded; a name that is no identifier is refused with one log line; a name
// that fills its buffer is read within it.
TEST(PluginNotifications, CorePluginConstantsAreDefined) {
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  static CORE_PLUGIN_API API = {};
  const CORE_PLUGIN_API* pOld = Core::GetPluginAPI();
  if (pOld != nullptr) API = *pOld;
  API.pfListQuery = &_ListConsts;
  Core::SetPluginAPI(&API);
  const std::string sLong(64, 'L');
  const TEST_CONST aConsts[] = {{"TESTPLUG_ALPHA", "Alpha", 11},
                                {"TESTPLUG_BETA", "Beta", 0x80000000u},
                                {"3bad", "Bad", 5},
                                {"TESTPLUG_GAMMA", "", 0},
                                {sLong.c_str(), "Long", 64}};
  _paConsts = aConsts;
  // No constants.
  _NumConsts = _NumRecords = 0;
  _nRecordAsks = 0;
  pMain->OnPluginLoaded("/p/test.so", (PLUGIN_TYPES)0);
  EXPECT_EQ(_nRecordAsks, 0);
  EXPECT_EQ(CONST_GetValue("TESTPLUG_ALPHA"), -1);
  EXPECT_EQ(_LinesWith(Log, "Target core support plugin loaded: /p/test.so").size(), 1);
  // Five records, one of them refused.
  _NumConsts = _NumRecords = 5;
  pMain->OnPluginLoaded("/p/test.so", (PLUGIN_TYPES)0);
  EXPECT_EQ(CONST_GetValue("TESTPLUG_ALPHA"), 11);
  EXPECT_EQ(CONST_GetValue("TESTPLUG_BETA"), 0x80000000LL);
  EXPECT_EQ(CONST_GetValue("TESTPLUG_GAMMA"), 0);
  EXPECT_EQ(CONST_GetValue(sLong.c_str()), 64);
  EXPECT_EQ(CONST_GetValue("3bad"), -1);
  EXPECT_EQ(_LinesWith(Log, "Plugin constant refused, its name is no identifier: 3bad").size(), 1);
  // A count far beyond the records is bounded: the queries end.
  _NumConsts = 0x7FFFFFFF;
  _nRecordAsks = 0;
  pMain->OnPluginLoaded("/p/test.so", (PLUGIN_TYPES)0);
  EXPECT_GT(_nRecordAsks, 5);
  EXPECT_LE(_nRecordAsks, 4096);
  Core::SetPluginAPI(pOld);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// The download failure's dialog per error code: its one row, title, header, OK only, the fix-up
// section hidden, 70 zeros wide and 15 lines high in the application font.
TEST(MainWindowServices, DownloadFailedDialog) {
  CMainWindow* pMain = T::Main();
  const struct {
    int Code;
    const char* sRow;
  } aCases[] = {
      {0, ""},
      {-1, "Yelkin reports an unspecified download error"},
      {-2, "error during compare phase"},
      {-3, "error during program/erase phase"},
      {-4, "error during verification phase"},
      {7, "Yelkin reports an unspecified download error"},
  };
  CPromptAnswerer Answers;
  for (const auto& Case : aCases) {
    QStringList aRows;
    bool FixUpHidden = false;
    QSize Size;
    PROMPT_ANSWER Answer = PROMPT_Click(QDialogButtonBox::Ok);
    Answer.Action = [&](QDialog* pDialog) {
      CWarningsDialog* pWarnings = qobject_cast<CWarningsDialog*>(pDialog);
      if (pWarnings == nullptr) return;
      aRows = pWarnings->GetWarnings();
      FixUpHidden = pWarnings->IsFixUpHidden();
      Size = pWarnings->size();
    };
    Answers.Push(Answer);
    EXPECT_EQ(pMain->ShowDownloadFailedDialog(pMain, Case.Code), QDialog::Accepted) << Case.Code;
    ASSERT_FALSE(Answers.Seen.isEmpty());
    EXPECT_EQ(Answers.Last().Title, "Download failed") << Case.Code;
    EXPECT_EQ(Answers.Last().Text,
              "Not all data bytes were successfully downloaded to target memory");
    EXPECT_EQ(Answers.Last().Buttons, QList<int>({QDialogButtonBox::Ok}));
    EXPECT_EQ(aRows, QStringList({Case.sRow})) << Case.Code;
    EXPECT_TRUE(FixUpHidden);
    EXPECT_EQ(Size.width(), 70 * GetAppFontTextWidth(FONT_APP, "0"));
    EXPECT_EQ(Size.height(), 15 * GetAppFontLineHeight(FONT_APP));
  }
  EXPECT_EQ(Answers.Unexpected(), 0);
}

// A re-initialisation the plug-in host refuses tells no window of a reconfiguration.
TEST(PluginNotifications, RefusedReinitialisationEmitsNothing) {
  CMainWindow* pMain = _ShownMain();
  Core::DeinitPlugin();
  QSignalSpy Reconfigured(pMain, &CMainWindow::PluginReconfigured);
  EXPECT_NE(T::ReinitCorePlugin(), 0);
  EXPECT_EQ(Reconfigured.count(), 0);
}

// A small plug-in named by the project: loaded, its three constants become script constants;
// selected again, it answers the reconfiguration with 1 and no window hears of one.
TEST(PluginNotifications, SmallPluginDefinesItsConstantsAndDeclinesReconfiguration) {
  CMainWindow* pMain = _ShownMain();
  strcpy((char*)CDevice::GetInstance()->GetConfigParamPtr(DCP_DEVICE_NAME), _sDevice);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  const int M3 = _CoreIdOf("SIM-M3-256K");
  ASSERT_GE(M3, 0);
  Core::DeinitPlugin();
  PROJECT_SetCorePluginPath(QStringLiteral(TEST_CONSTS_PLUGIN));
  QSignalSpy Loaded(pMain, &CMainWindow::PluginLoaded);
  QSignalSpy Reconfigured(pMain, &CMainWindow::PluginReconfigured);
  ASSERT_EQ(pMain->LoadCorePlugin(M3, false), Core::SELECT_LOADED);
  EXPECT_EQ(Loaded.count(), 1);
  EXPECT_EQ(CONST_GetValue("TESTPLUGIN_ONE"), 1);
  EXPECT_EQ(CONST_GetValue("TESTPLUGIN_TWO"), 0x22);
  EXPECT_EQ(CONST_GetValue("TESTPLUGIN_THREE"), 0xFFFFFFFFLL);
  EXPECT_EQ(pMain->LoadCorePlugin(M3, false), Core::SELECT_RECONF_ASKED);
  EXPECT_EQ(Reconfigured.count(), 0);
  EXPECT_EQ(T::ReinitCorePlugin(), 1);
  EXPECT_EQ(Reconfigured.count(), 0);
  PROJECT_SetCorePluginPath(QString());
  Core::DeinitPlugin();
}
