// CWindow: the base of the debug windows. A command's QAction is connected through
// ConnectAction, which puts the window's own handlers before and after the command's slot, so
// every triggered command is announced (ActionTriggered) before its slot runs and
// (ActionPerformed) after it, synchronously and in that order.
#pragma once

#include <QAction>
#include <QWidget>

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

signals:
  void ActionTriggered(QAction* pAction);
  void ActionPerformed(QAction* pAction);

private slots:
  void OnActionTriggered();
  void OnActionPerformed();

private:
  void _ConnectBefore(QAction* pAction);
  void _ConnectAfter(QAction* pAction);
};
