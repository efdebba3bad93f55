// CWindow: the base of the debug windows. A command's QAction is connected through
// ConnectAction, which puts the window's own handlers before and after the command's slot, so
// every triggered command is announced (ActionTriggered) before its slot runs and
// (ActionPerformed) after it, synchronously and in that order. The window also carries its
// option word (WINDOW_FLAGS) and its active state.
#pragma once

#include <QAction>
#include <QWidget>

// Option bits of a window; the base reads some, the model-view windows and their models others.
enum WINDOW_FLAGS : int {
  WF_ACTIVATE_ON_HALT = 0x0001,       // halts make the window active
  WF_EDIT_WHEN_INACTIVE = 0x0002,     // model cells stay editable while inactive
  WF_CLEAR_WHEN_HIDDEN = 0x0004,      // cleared when hidden
  WF_CLEAR_ON_DISCONNECT = 0x0008,    // cleared when the target disconnects
  WF_CLEAR_ON_PROJECT_CLOSE = 0x0010, // cleared when the project closes
  WF_CONTENTS_MODIFIABLE = 0x0020,    // the Window.Clear command may clear it
  WF_CONFIRM_CLEAR = 0x0040,          // the Clear action asks first
  WF_RESIZE_COL_ON_EXPAND = 0x0080,   // auto-size a column on expansion
  WF_RESIZE_COL_ON_COLLAPSE = 0x0100, // auto-size a column on collapse
  WF_FILTER_BAR_SHOWN = 0x0200,       // mirrors the filter bar setting
  WF_TOTAL_VALUE_BAR_SHOWN = 0x0400,  // mirrors the total-value bar setting
  WF_TOOL_BAR_SHOWN = 0x0800,         // mirrors the tool bar setting
  WF_DUPLICATE_KEYS = 0x2000,         // top-level items with equal keys are told apart by order
  WF_ADD_ROW = 0x4000,                // the last top-level row is an entry row
};
static_assert((WF_CLEAR_WHEN_HIDDEN | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR) == 76,
              "initial flags");

class CWindow : public QWidget {
  Q_OBJECT
public:
  explicit CWindow(QWidget* pParent = nullptr) : QWidget(pParent) {}

  // Connects the action's triggered() to the receiver's slot between the window's handlers.
  template <typename Receiver, typename Slot>
  void ConnectAction(QAction* pAction, Receiver* pReceiver, Slot pfSlot) {
    _ConnectBefore(pAction);
    connect(pAction, &QAction::triggered, pReceiver, pfSlot);
    _ConnectAfter(pAction);
  }

  // True while the window is still refreshing its contents.
  virtual bool IsUpdating() const { return false; }

  // Sets or clears the bits of Flag; always announces the change.
  void SetFlag(WINDOW_FLAGS Flag, bool Enabled);
  // True when any bit of Flag is set.
  bool TestFlag(WINDOW_FLAGS Flag) const { return (_Flags & Flag) != 0; }
  int GetFlags() const { return _Flags; }

  bool IsActive() const { return _Active; }
  void SetActive(bool Active);

  // The first window found from the widget upwards through its parents; null when none.
  static CWindow* FindWindow(QWidget* pWidget);

signals:
  void ActionTriggered(QAction* pAction);
  void ActionPerformed(QAction* pAction);
  void ActivationChanged(bool Active);
  void FlagChanged(WINDOW_FLAGS Flag, bool Enabled);

private slots:
  void OnActionTriggered();
  void OnActionPerformed();

private:
  void _ConnectBefore(QAction* pAction);
  void _ConnectAfter(QAction* pAction);

  bool _Active = false;                                                          // IsActive()
  int _Flags = WF_CLEAR_WHEN_HIDDEN | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR; // option bits
};
