// CViewTick: the acquisition tick, the one clock of what polls the target's streams into the
// stores (trace reads and the timestamp log, power reads, the data sampler, the statistics poll)
// and of the timeline's periodic update, which follows them.
//
// Each poll is a source (CTickSource) with its own period, started and stopped by its owner as
// a timer is. The tick wakes only for the earliest started source that is due, and not at all
// while none is started, so an idle application wakes nothing. After a round in which an
// acquiring source ran, the view announces VIEW_TICK.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "core/types.h"

class CViewTick;

// One poll of the tick. It takes QTimer's names (interval, single shot, start, stop, isActive,
// timeout), so a window's timer becomes a source by its type alone.
class CTickSource : public QObject {
  Q_OBJECT
public:
  // A source named sName (as tests and the log name it); Acquires: it reads the target's
  // streams, so its rounds announce VIEW_TICK and the followers run; else it follows them.
  CTickSource(QObject* pParent, const char* sName, bool Acquires = true);
  ~CTickSource() override;

  void setInterval(int Ms) { _PeriodMs = Ms < 0 ? 0 : Ms; }
  int interval() const { return _PeriodMs; }
  void setSingleShot(bool On) { _SingleShot = On; }
  bool isSingleShot() const { return _SingleShot; }
  // Due one period from now (again, when started already).
  void start();
  void start(int Ms);
  void stop();
  bool isActive() const { return _Started; }
  const char* GetName() const { return _sName; }
  bool Acquires() const { return _Acquires; }

signals:
  void timeout();

private:
  friend class CViewTick;
  const char* _sName; // what the source is
  bool _Acquires;     // it reads the target's streams
  int _PeriodMs = 0;  // its period
  bool _SingleShot = false;
  bool _Started = false; // it runs when due
  I64 _DueMs = 0;        // when it is due (the tick's clock)
};

class CViewTick : public QObject {
  Q_OBJECT
public:
  using CLOCK_FUNC = I64();
  static CViewTick* GetInstance();
  // The millisecond clock of the due times; null: the monotonic clock.
  static void SetClock(CLOCK_FUNC* pfNowMs);
  static I64 NowMs();

  // The tick's timer is armed: some source is started.
  bool IsRunning() const { return _Timer.isActive(); }
  // An acquiring source is started.
  bool IsAcquiring() const;
  // The names of the started sources, in the order they were made.
  QStringList GetStartedNames() const;
  // Runs the sources due now, then arms the timer for the next one (the timer's slot).
  void RunDue();

private:
  friend class CTickSource;
  CViewTick();
  void _Add(CTickSource* p) { _Sources.append(p); }
  void _Remove(CTickSource* p);
  void _Reschedule();

  QList<CTickSource*> _Sources; // every source, started or not
  QTimer _Timer;                // single shot, armed for the earliest due source
  bool _InRound = false;        // RunDue runs: it arms the timer once at its end
};
