// The action registry's test table.
#include "action_fixture.h"

#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"

namespace {

// The ids the fixture binds: the commands the tests run and one window action.
const std::vector<int> _aIds = {FIX_FILE_OPEN,
                                FIX_FILE_LOAD,
                                FIX_EDIT_COPY,
                                FIX_EDIT_SELECT_ALL,
                                FIX_FIND_TEXT,
                                FIX_DEBUG_HALT,
                                FIX_DEBUG_SET_RESET_MODE,
                                FIX_DEBUG_IS_HALTED,
                                FIX_HELP_COMMANDS,
                                FIX_UTIL_SLEEP,
                                FIX_WINDOW_ADD,
                                FIX_SHOW_SOURCE,
                                FIX_SHOW_INST_TRACE,
                                FIX_BREAK_EDIT,
                                FIX_TARGET_READ_U32,
                                FIX_TARGET_READ_MEMORY,
                                FIX_WATCH_ADD,
                                FIX_SRC_EXPAND_LINE};

// Console lines arrive through a plain function that knows no fixture, so the live one is kept
// here. Only one fixture can exist at a time: a second would take over the lines, and the first
// destructor to run would set this to null.
CActionFixture* _pCurrent = nullptr;

void _Sink(const QString& Line, I32 ColorId) {
  if (_pCurrent) _pCurrent->aLines.push_back((ColorId == CMDECHO_COLOR_ERROR ? "E " : "I ") + Line);
}

std::vector<int> _AllIds() {
  std::vector<int> aIds;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++)
    aIds.push_back(Id);
  return aIds;
}

} // namespace

const std::vector<int>& ACTIONFIX_Ids() {
  return _aIds;
}

CActionFixture::CActionFixture(bool WithConsole, bool BindAll) {
  TEST_App("action_test");
  _pCurrent = this;
  ACTION_InitTable();
  CMDECHO_SetLineSink(&_Sink);
  pWindow = std::make_unique<QWidget>();
  for (const int Id : BindAll ? _AllIds() : _aIds) {
    QAction* pAction = new QAction(pWindow.get());
    pAction->setObjectName(ACTION_Get(Id).sObjectName);
    if (WithConsole) {
      // Qt calls the slots of one signal in the order they were connected, so the console sees the
      // trigger first, then the run is recorded, then the console sees the finished command.
      QObject::connect(pAction, &QAction::triggered,
                       [pAction] { CMDECHO_OnActionTriggered(pAction); });
    }
    QObject::connect(pAction, &QAction::triggered, [this, Id] {
      // Recorded before OnRun, so what OnRun does to the arguments or the result does not change
      // the entry.
      aRuns.push_back({Id, ACTION_GetArgs(Id), ACTION_IsFromScript()});
      if (OnRun) OnRun(Id);
    });
    if (WithConsole) {
      QObject::connect(pAction, &QAction::triggered,
                       [pAction] { CMDECHO_OnActionPerformed(pAction); });
    }
  }
  // Linking goes by object name, so it has to follow the loop that names the actions.
  ACTION_LinkWidgetActions(pWindow.get());
}

CActionFixture::~CActionFixture() {
  // The sink goes first, so nothing printed during the teardown reaches this fixture; the window
  // then deletes its actions while the table is still installed.
  CMDECHO_SetLineSink(nullptr);
  ACTION_SetHost(nullptr);
  pWindow.reset();
  ACTION_InstallTable(nullptr, 0);
  _pCurrent = nullptr;
}
