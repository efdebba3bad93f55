// The action registry's test table.
#include "action_fixture.h"

#include <QApplication>

#include "script/cmdecho.h"

namespace {

// Rows copied from the command list (and, for actionSrcExpandLine, the window actions).
// Columns: Id, E, M, R, C, V, A, U, entry point, shortcut, prototype, argument names,
// description, short text, object name, QAction, system variable.
// clang-format off
const std::vector<GUI_ACTION> _aRows = {
    {2, 1, 1, 0, 1, 0, 1, 0, nullptr, "Ctrl+O", "__api__ int File.Open (const char* sFilePath);", "File", "Opens a document", "", "actionFileOpen", nullptr, 118},
    {5, 1, 0, 0, 1, 0, 1, 0, nullptr, "Ctrl+Shift+L", "__api__ int File.Load (const char* sFilePath, __int64 Addr);", "File, Address", "Downloads a file to target memory", "", "actionFileLoad", nullptr, 118},
    {19, 0, 0, 1, 1, 0, 1, 0, nullptr, "Ctrl+C", "__api__ int Edit.Copy (const char* sText);", "Text", "Copies the selected text to the clipboard", "", "actionEditCopy", nullptr, 118},
    {20, 0, 0, 1, 1, 0, 1, 0, nullptr, "Ctrl+A", "__api__ int Edit.SelectAll();", "", "Select all", "", "actionEditSelectAll", nullptr, 118},
    {28, 1, 1, 0, 1, 0, 1, 0, nullptr, "Ctrl+F", "__api__ int Find.Text(const char* sFindWhat);", "Text", "Searches a text in the active document", "", "actionFindText", nullptr, 118},
    {45, 1, 0, 0, 1, 0, 0, 0, nullptr, "Ctrl+F5", "__api__ int Debug.Halt (void);", "", "Halts program execution", "", "actionDebugHalt", nullptr, 118},
    {53, 1, 0, 0, 1, 0, 0, 0, nullptr, "", "__api__ int Debug.SetResetMode (int Mode);", "Mode", "Sets the reset mode", "", "actionDebugSetResetMode", nullptr, 16},
    {56, 1, 0, 0, 1, 1, 1, 0, nullptr, "", "__api__ int Debug.IsHalted (void);", "", "Queries the program state", "", "actionDebugIsHalted", nullptr, 118},
    {74, 1, 0, 0, 1, 0, 0, 0, nullptr, "Shift+F1", "__api__ int Help.Commands (void);", "", "Shows the command help", "", "actionHelpCommands", nullptr, 118},
    {75, 1, 1, 0, 1, 0, 0, 0, nullptr, "", "__api__ int Util.Sleep (int ms);", "Milliseconds", "Pauses the current thread for a given amount of time", "", "actionUtilSleep", nullptr, 118},
    {112, 1, 1, 0, 1, 0, 0, 0, nullptr, "", "__api__ int Window.Add (const char* sWindow, const char* sSymbol);", "Window, Symbol", "Adds a symbol to a window", "", "actionWindowAdd", nullptr, 118},
    {167, 1, 0, 0, 0, 0, 0, 0, nullptr, "Ctrl+U", "__api__ int Show.Source (const char* sAny);", "Symbol/Address/SrcLoc", "Displays the source location of a function, symbol or instruction", "", "actionShowSource", nullptr, 118},
    {172, 1, 0, 0, 0, 0, 0, 0, nullptr, "", "__api__ int Show.InstTrace (int StackPos);", "Stack Position", "Displays a previously executed instruction", "", "actionShowInstTrace", nullptr, 118},
    {210, 1, 1, 0, 1, 0, 0, 0, nullptr, "", "__api__ int Break.Edit (unsigned char* sLocation, const char* sCondition, int DoTriggerOnChange, int SkipCount, const char* sTask, const char* sMsg, const char* sMsgBox);", "Parameters", "Edits a breakpoint", "", "actionBreakEdit", nullptr, 118},
    {224, 1, 1, 0, 1, 1, 1, 0, nullptr, "", "__api__ int Target.ReadU32 (__int64 Addr);", "Address", "Reads a 32-bit value from target memory", "", "actionTargetReadU32", nullptr, 118},
    {227, 1, 1, 0, 1, 1, 1, 0, nullptr, "", "__api__ int Target.ReadMemory (__int64 Addr, unsigned int Size);", "Address, Size", "Reads a target memory block", "", "actionTargetReadMemory", nullptr, 118},
    {271, 1, 1, 0, 1, 0, 1, 0, nullptr, "Ctrl+W", "__api__ int Watch.Add (const char* sExpr);", "Expression", "Adds a symbol to the watched data window", "", "actionWatchAdd", nullptr, 118},

    {297, 0, 0, 0, 1, 0, 0, 0, nullptr, "Ctrl++", "", "", "Expands the line", "", "actionSrcExpandLine", nullptr, 118},
};
// clang-format on

CActionFixture* _pCurrent = nullptr;

void _Sink(const QString& Line, I32 ColorId) {
  if (_pCurrent) _pCurrent->aLines.push_back((ColorId == CMDECHO_COLOR_ERROR ? "E " : "I ") + Line);
}

QApplication* _App() {
  static int Argc = 1;
  static char acName[] = "action_test";
  static char* apArgv[] = {acName, nullptr};
  static QApplication* pApp = new QApplication(Argc, apArgv);
  return pApp;
}

} // namespace

const std::vector<GUI_ACTION>& ACTIONFIX_Rows() {
  return _aRows;
}

CActionFixture::CActionFixture(bool WithConsole) {
  _App();
  _pCurrent = this;
  ACTION_InstallTable(_aRows.data(), (I32)_aRows.size());
  CMDECHO_SetLineSink(&_Sink);
  pWindow = std::make_unique<QWidget>();
  for (const GUI_ACTION& Row : _aRows) {
    QAction* pAction = new QAction(pWindow.get());
    pAction->setObjectName(Row.sObjectName);
    const int Id = Row.Id;
    if (WithConsole) {
      QObject::connect(pAction, &QAction::triggered,
                       [pAction] { CMDECHO_OnActionTriggered(pAction); });
    }
    QObject::connect(pAction, &QAction::triggered, [this, Id] {
      aRuns.push_back({Id, ACTION_GetArgs(Id), ACTION_IsFromScript()});
      if (OnRun) OnRun(Id);
    });
    if (WithConsole) {
      QObject::connect(pAction, &QAction::triggered,
                       [pAction] { CMDECHO_OnActionPerformed(pAction); });
    }
  }
  ACTION_LinkWidgetActions(pWindow.get());
}

CActionFixture::~CActionFixture() {
  CMDECHO_SetLineSink(nullptr);
  ACTION_SetHost(nullptr);
  pWindow.reset();
  ACTION_InstallTable(nullptr, 0);
  _pCurrent = nullptr;
}
