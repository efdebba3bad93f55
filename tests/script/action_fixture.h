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
#include "script/action_table.h"

// Ids of the fixture rows.
enum : int {
  FIX_FILE_OPEN = ACTION_ID("File.Open"),
  FIX_FILE_LOAD = ACTION_ID("File.Load"),
  FIX_EDIT_COPY = ACTION_ID("Edit.Copy"),
  FIX_EDIT_SELECT_ALL = ACTION_ID("Edit.SelectAll"),
  FIX_FIND_TEXT = ACTION_ID("Find.Text"),
  FIX_DEBUG_HALT = ACTION_ID("Debug.Halt"),
  FIX_DEBUG_SET_RESET_MODE = ACTION_ID("Debug.SetResetMode"),
  FIX_DEBUG_IS_HALTED = ACTION_ID("Debug.IsHalted"),
  FIX_HELP_COMMANDS = ACTION_ID("Help.Commands"),
  FIX_UTIL_SLEEP = ACTION_ID("Util.Sleep"),
  FIX_WINDOW_ADD = ACTION_ID("Window.Add"),
  FIX_SHOW_SOURCE = ACTION_ID("Show.Source"),
  FIX_SHOW_INST_TRACE = ACTION_ID("Show.InstTrace"),
  FIX_BREAK_EDIT = ACTION_ID("Break.Edit"),
  FIX_TARGET_READ_U32 = ACTION_ID("Target.ReadU32"),
  FIX_TARGET_READ_MEMORY = ACTION_ID("Target.ReadMemory"),
  FIX_WATCH_ADD = ACTION_ID("Watch.Add"),
  FIX_SRC_EXPAND_LINE = ACTION_ID("actionSrcExpandLine"),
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
