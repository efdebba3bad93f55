// The action registry's test table: the action table, with the commands the tests run bound
// to QActions of a stand-in main window whose slots record their runs.
#pragma once

#include <QAction>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "script/action.h"

// Ids of the fixture rows.
enum : int {
  FIX_FILE_OPEN = 2,
  FIX_FILE_LOAD = 5,
  FIX_EDIT_COPY = 19,
  FIX_EDIT_SELECT_ALL = 20,
  FIX_FIND_TEXT = 28,
  FIX_DEBUG_HALT = 45,
  FIX_DEBUG_SET_RESET_MODE = 53,
  FIX_DEBUG_IS_HALTED = 56,
  FIX_HELP_COMMANDS = 74,
  FIX_UTIL_SLEEP = 75,
  FIX_WINDOW_ADD = 112,
  FIX_SHOW_SOURCE = 167,
  FIX_SHOW_INST_TRACE = 172,
  FIX_BREAK_EDIT = 210,
  FIX_TARGET_READ_U32 = 224,
  FIX_TARGET_READ_MEMORY = 227,
  FIX_WATCH_ADD = 271,
  FIX_SRC_EXPAND_LINE = 297,
};

// The ids the fixture binds.
const std::vector<int>& ACTIONFIX_Ids();

// One run of a command slot: the id and the arguments it found.
struct ACTIONFIX_RUN {
  int Id;
  QStringList Args;
  bool bFromScript;
};

// Installs the action table, builds a widget with one enabled QAction per fixture id, or per
// id of the table (object name from the table; the console's observers around each slot when
// asked) and binds them.
class CActionFixture {
public:
  // BindAll binds every id of the table, not only the fixture ids.
  explicit CActionFixture(bool WithConsole, bool BindAll = false);
  ~CActionFixture();

  std::unique_ptr<QWidget> pWindow;
  std::vector<ACTIONFIX_RUN> aRuns;  // slot runs in order
  std::vector<QString> aLines;       // console lines ("I " info, "E " error)
  std::function<void(int Id)> OnRun; // extra slot work, null for none
};
