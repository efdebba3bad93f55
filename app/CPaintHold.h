// Holding a top-level window's repaints while a short task changes it.
#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// While held, the window's repaint requests wait: a state that the task replaces within the hold
// is never painted, and one repaint follows when the hold ends. Exposes still paint (the platform
// asks for those), and a hold ends by itself once its time is up, so a long task that processes
// events keeps the window painted as before.
class CPaintHold : public QObject {
public:
  explicit CPaintHold(QWidget* pWindow);
  void Begin(int LimitMs); // holds the repaints for at most LimitMs from now
  void End();              // lets them go; a held repaint is requested at once
  bool IsHolding() const { return _Holding; }

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  QWidget* _pWindow;     // the top-level window held
  QTimer _Limit;         // single shot: ends the hold when its time is up
  bool _Holding = false; // repaint requests are held
  bool _Held = false;    // one was held: it is requested again at the end
};
