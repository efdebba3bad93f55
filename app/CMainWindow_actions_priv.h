// The main window's action-state tables, for white-box tests.
#pragma once

// A state an action takes: a term of the snapshot or a fact the pass looks up.
enum ACTSTATE_COND : int {
  COND_UNTOUCHED = -1,    // not set
  COND_ON,                // always
  COND_OFF,               // never
  COND_CORE,              // the core plug-in is initialised
  COND_CONNECTED,         // connected
  COND_NOT_CONNECTED,     // not connected
  COND_CONNECTED_HALTED,  // connected and halted
  COND_CONNECTED_RUNNING, // connected and not halted
  COND_HALTED,            // halted
  COND_NOT_HALTED,        // not halted
  COND_PROJECT_OPEN,      // a project is open
  COND_PROJECT_FILE,      // the project script has a file
  COND_HAS_DOCS,          // a document is open
  COND_SAVE,              // a document is open and the active one is modified
  COND_SAVE_ALL,          // the project is open and modified, or a document is modified
  COND_OWN_ARGS,          // the command's own argument data is set
  COND_OS_PLUGIN,         // an RTOS plug-in (script or native) is loaded
  COND_SMARTVIEW_SCRIPT,  // a smart-view script plug-in is loaded
  COND_VALUE_ADDRESS,     // the command's single argument gives an address
  COND_LAST_VALUE,        // what the last COND_VALUE_ADDRESS gave
  COND_VALID_PC,          // the device holds a valid PC
  COND_PC_LINE,           // the source window knows the PC's source line
  COND_HAS_BP,            // the device holds a breakpoint
  COND_HAS_WP,            // the device holds a data breakpoint
  COND_HAS_TP,            // the device holds a tracepoint
};

// One command whose state depends on a condition. The mark follows Mark; the enabled state is
// the mark and Enabled (COND_UNTOUCHED: the mark alone); Visible sets the visibility. A
// COND_UNTOUCHED mark leaves mark and enabled state alone.
struct ACTSTATE_ROW {
  const char* sCommand; // command name ("File.Save") or QAction object name ("action...")
  ACTSTATE_COND Mark;
  ACTSTATE_COND Enabled;
  ACTSTATE_COND Visible;
};
extern const ACTSTATE_ROW ACTSTATE_aConditional[];
extern const int ACTSTATE_NUM_CONDITIONAL;

// The commands the pass makes runnable, enabled and visible without condition.
extern const char* const ACTSTATE_asUnconditional[];
extern const int ACTSTATE_NUM_UNCONDITIONAL;

// The connect and reset controls' QAction object names.
extern const char* const ACTSTATE_asConnectActions[4];
extern const char* const ACTSTATE_asResetActions[4];

// The command id of a name of the tables (command name or object name); -1 when unknown.
int ACTSTATE_FindId(const char* sName);

// The number of action passes the main window has run (a stop's handler runs one).
int ACTSTATE_GetPassCount();
