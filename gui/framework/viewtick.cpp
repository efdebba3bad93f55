// The acquisition tick.
#include "gui/framework/viewtick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>

#include "gui/framework/viewdata.h"

namespace {

CViewTick* _pTick = nullptr;               // the one tick
CViewTick::CLOCK_FUNC* _pfClock = nullptr; // the tests' clock; null: monotonic

} // namespace

// ---- a source ----

CTickSource::CTickSource(QObject* pParent, const char* sName, bool Acquires)
    : QObject(pParent), _sName(sName), _Acquires(Acquires) {
  CViewTick::GetInstance()->_Add(this);
}

CTickSource::~CTickSource() {
  if (_pTick != nullptr) _pTick->_Remove(this);
}

void CTickSource::start() {
  _Started = true;
  _DueMs = CViewTick::NowMs() + _PeriodMs;
  CViewTick::GetInstance()->_Reschedule();
}

void CTickSource::start(int Ms) {
  setInterval(Ms);
  start();
}

void CTickSource::stop() {
  if (!_Started) return;
  _Started = false;
  if (_pTick != nullptr) _pTick->_Reschedule();
}

// ---- the tick ----

CViewTick::CViewTick() : QObject(QCoreApplication::instance()) {
  _Timer.setSingleShot(true);
  _Timer.setTimerType(Qt::PreciseTimer); // periods of a few milliseconds
  connect(&_Timer, &QTimer::timeout, this, &CViewTick::RunDue);
}

CViewTick* CViewTick::GetInstance() {
  if (_pTick == nullptr) {
    _pTick = new CViewTick();
    // Made with the application, gone with it.
    connect(_pTick, &QObject::destroyed, [] { _pTick = nullptr; });
  }
  return _pTick;
}

void CViewTick::SetClock(CLOCK_FUNC* pfNowMs) {
  _pfClock = pfNowMs;
}

I64 CViewTick::NowMs() {
  if (_pfClock != nullptr) return _pfClock();
  static QElapsedTimer s_Clock;
  if (!s_Clock.isValid()) s_Clock.start();
  return s_Clock.elapsed();
}

bool CViewTick::IsAcquiring() const {
  return std::any_of(_Sources.begin(), _Sources.end(),
                     [](const CTickSource* p) { return p->_Started && p->_Acquires; });
}

QStringList CViewTick::GetStartedNames() const {
  QStringList Names;
  for (const CTickSource* p : _Sources)
    if (p->_Started) Names << QString::fromLatin1(p->_sName);
  return Names;
}

void CViewTick::_Remove(CTickSource* p) {
  _Sources.removeOne(p);
  _Reschedule();
}

void CViewTick::_Reschedule() {
  if (_InRound) return;
  bool Any = false;
  I64 Next = 0;
  for (const CTickSource* p : _Sources) {
    if (!p->_Started) continue;
    Next = Any ? std::min(Next, p->_DueMs) : p->_DueMs;
    Any = true;
  }
  if (!Any) {
    _Timer.stop();
    return;
  }
  const I64 Wait = std::clamp<I64>(Next - NowMs(), 0, 24 * 3600 * 1000);
  _Timer.start((int)Wait);
}

// The sources due now run in the order they were made; a single-shot one stops before it
// runs (its slot may start it again), a repeating one is due a period after now (late rounds
// are not made up). A source its owner deletes meanwhile is skipped.
void CViewTick::RunDue() {
  const I64 Now = NowMs();
  QList<QPointer<CTickSource>> Due;
  for (CTickSource* p : _Sources)
    if (p->_Started && p->_DueMs <= Now) Due.append(p);
  bool Acquired = false;
  _InRound = true;
  for (const QPointer<CTickSource>& p : Due) {
    if (p.isNull() || !p->_Started || p->_DueMs > Now) continue;
    if (p->_SingleShot)
      p->_Started = false;
    else
      p->_DueMs = Now + std::max(p->_PeriodMs, 1);
    Acquired |= p->_Acquires;
    emit p->timeout();
  }
  _InRound = false;
  _Reschedule();
  if (Acquired) CViewData::GetInstance()->NoteTick();
}
