// The script commands' test host.
#include "yapi_fixture.h"

#include <gtest/gtest.h>

#include "core/hostif.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "script/script.h"
#include "tests/support/test_app.h"

namespace {

// The log and error callbacks are plain functions that reach the host through this pointer, so
// only one host can be alive at a time.
CCommandHost* _pCurrent = nullptr;

void _OnLogLine(const QString& Text, I32) {
  if (_pCurrent != nullptr) _pCurrent->aLog.push_back(Text.toStdString());
}

void _OnScriptError(SCRIPT_CONTEXT* pCtx, void*) {
  if (_pCurrent != nullptr) _pCurrent->aScriptErrors.push_back(pCtx->sErrorMsg);
}

} // namespace

CCommandHost::CCommandHost() {
  TEST_App("yapi_test");
  APP_SetGuiThread();
  _pCurrent = this;
  ACTION_InitTable();
  CONSOLE_SetAddTextFunc(&_OnLogLine);
  _pWindow = std::make_unique<QWidget>();
  // Only rows with a script function get an action; its object name is taken from the row, so the
  // table has to be filled before this loop.
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const GUI_ACTION Row = ACTION_Get(Id);
    if (Row.pfScriptFunc == nullptr) continue;
    QAction* pAction = new QAction(_pWindow.get());
    pAction->setObjectName(Row.sObjectName);
    QObject::connect(pAction, &QAction::triggered, [this, Id] {
      // The run is recorded and its result set before OnRun is called, so a hook can read
      // aRuns.back() and has the last word on the result. An id without an entry in Results
      // returns 0.
      aRuns.push_back({Id, ACTION_GetArgs(Id), ACTION_IsFromScript()});
      auto itData = ResultData.find(Id);
      if (itData != ResultData.end()) ACTION_SetResultData(Id, itData->second);
      auto it = Results.find(Id);
      ACTION_SetResultValue(Id, it != Results.end() ? it->second : 0);
      if (OnRun) OnRun(Id);
    });
  }
  ACTION_LinkWidgetActions(_pWindow.get());
}

CCommandHost::~CCommandHost() {
  CONSOLE_SetAddTextFunc(nullptr);
  _pWindow.reset();
  ACTION_InstallTable(nullptr, 0);
  _pCurrent = nullptr;
}

// The body becomes the return expression of F, so "Exec.Reset()" runs as "return Exec.Reset();"
// and its value comes back as Result. Arg is passed as sArg.
I64 CCommandHost::Run(const std::string& sBody, I64 Arg) {
  const std::string sText = "int F(const char* sArg) {\n  return " + sBody + ";\n}\n";
  std::vector<U8> Heap(SCRIPT_HEAP_SIZE);
  SCRIPT_CONTEXT* pCtx =
      SCRIPT_Create(Heap.data(), (U32)Heap.size(), sText.c_str(), &_OnScriptError, nullptr);
  EXPECT_NE(pCtx, nullptr);
  if (pCtx == nullptr) return 0;
  SCRIPT_SetCurrent(pCtx);
  EXPECT_EQ(PROJSCRIPT_RegisterAPIFuncs(pCtx), 0);
  I64 Result = 0;
  // Text that does not parse leaves Result at 0, the same value a successful command gives.
  if (SCRIPT_Parse(pCtx) == 0) {
    const U8 Kind = SCRIPT_ARG_NUMBER;
    EXPECT_EQ(SCRIPT_CallFuncEx("F", 1, &Kind, &Arg, &Result), SCRIPT_OK) << sBody;
  }
  // The context was created on Heap, which is freed on return, so it must not stay current.
  SCRIPT_SetCurrent(nullptr);
  return Result;
}

QStringList CCommandHost::OnlyRunArgs(int Id) const {
  EXPECT_EQ(aRuns.size(), 1u);
  // EXPECT_EQ does not end the function, so this check keeps aRuns[0] from being read when the
  // list is empty.
  if (aRuns.size() != 1) return {};
  EXPECT_EQ(aRuns[0].Id, Id);
  EXPECT_TRUE(aRuns[0].bFromScript);
  return aRuns[0].Args;
}
