// CDisassemblyWindow: the debug window of the program's machine instructions. This first form
// keeps the cursor address, the navigation history and the instruction-level execution
// commands: step one instruction, step over a call, run to the cursor, set the PC to it.
// One instance, reached through GetInstance. GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "core/types.h"
#include "gui/framework/CWindow.h"

class QAction;

// One place of the navigation history.
struct DASM_WAYPOINT {
  U64 Addr = ~0ULL; // cursor address
  bool operator==(const DASM_WAYPOINT& o) const { return Addr == o.Addr; }
};

// The window's actions.
enum DASM_ACTIONS : int {
  DASM_ACTION_GO_BACK,
  DASM_ACTION_GO_FORWARD,
  DASM_ACTION_GO_TO,
  DASM_ACTION_SHOW_PC,
  DASM_ACTION_RUN_TO_CURSOR,
  DASM_ACTION_SET_NEXT_PC,
  DASM_ACTION_STEP_INST,
  DASM_ACTION_STEP_OVER_INST,
  DASM_NUM_ACTIONS
};

class CDisassemblyWindow : public CWindow {
  Q_OBJECT
public:
  // The window, made with the parent on the first call.
  static CDisassemblyWindow* GetInstance(QWidget* pParent = nullptr);
  static CDisassemblyWindow* GetIfCreated();
  ~CDisassemblyWindow() override;

  QString GetName() override { return QStringLiteral("Disassembly"); }
  QAction* GetAction(DASM_ACTIONS Id) const { return m_apAction[Id]; }

  // Cursor and navigation.
  U64 GetCursorAddr() const { return m_CursorAddr; }
  void SetCursorAddr(U64 Addr); // all ones: no cursor line
  void PushWaypoint();
  bool CanGoBack() const { return m_HistoryPos > 0; }
  bool CanGoForward() const { return m_HistoryPos + 1 < m_History.size(); }
  void GoBack();
  void GoForward();
  // Puts the address of Text (a hexadecimal address or a function's name) at the cursor;
  // false with the cursor unchanged when Text names no address. Remembered when taken.
  bool GoTo(const QString& Text);
  void ShowPC();
  const QList<DASM_WAYPOINT>& GetHistory() const { return m_History; }
  int GetHistoryPos() const { return m_HistoryPos; }
  // The remembered go-to text of the settings store, cut to MAX_GOTO_TEXT characters.
  static QString GetLastGotoText();
  static constexpr int MAX_GOTO_TEXT = 256;

  // Execution at instruction level.
  void StepInst();
  void StepOverInst();
  // An instruction step over a call has not ended yet.
  bool IsSteppingOver() const { return m_StepOverRetAddr != ~0ULL; }
  // The commands of the cursor line's address; refused (false) without a cursor line.
  bool RunToCursor();
  bool SetNextPC();
  // "0x" and eight hexadecimal digits.
  static QString AddrText(U64 Addr);

  void UpdateActions() override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceDisconnectDone() override;

private:
  explicit CDisassemblyWindow(QWidget* pParent);
  bool _IsHalted() const;

  QAction* m_apAction[DASM_NUM_ACTIONS] = {};
  U64 m_CursorAddr = ~0ULL;
  QList<DASM_WAYPOINT> m_History;
  int m_HistoryPos = -1;
  // An instruction step over a call: the run to the return address and the SP of the frame
  // it started in; a halt there in a deeper frame (a recursion) runs on.
  U64 m_StepOverRetAddr = ~0ULL;
  U64 m_StepOverSP = ~0ULL;
};
