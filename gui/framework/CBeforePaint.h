// CBeforePaint: runs a function of a widget just before its window repaints. Work that a turn
// of the event loop queued for later (lines to show) and that would otherwise come
// after a repaint asked for earlier then joins that repaint instead of needing one of its own.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class CBeforePaint : public QObject {
public:
  // pfRun runs at most once per Arm, before the next repaint of pOwner's window.
  CBeforePaint(QWidget* pOwner, std::function<void()> pfRun);
  // The next repaint of the owner's window (the one it is in now) runs the function first.
  void Arm();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  QWidget* _pOwner;             // the widget whose window is watched; owns this object
  std::function<void()> _pfRun; // what runs before the repaint
  QPointer<QWidget> _pWindow;   // the window watched
  bool _Armed = false;          // the next repaint runs _pfRun
};
