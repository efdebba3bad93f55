/*
 * A key press marks the drop-down through a dynamic property, and the deferring call reads that
 * mark to tell a typed selection from others. All state hangs on the widget: two properties and
 * one named child timer, so it ends with the drop-down. The filter has to be installed first;
 * without it the mark stays unset and choices are applied at once.
 */
#include "gui/windows/timeline/combochoice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

const char _sTimerName[] = "comboChoiceTimer";
const char _sTypingProperty[] = "comboChoiceTyping";
const char _sWatchedProperty[] = "comboChoiceWatched";

QTimer* _Timer(const QComboBox* pCombo) {
  return pCombo->findChild<QTimer*>(QLatin1String(_sTimerName), Qt::FindDirectChildrenOnly);
}

// Marks the drop-down while one of its key presses is delivered: the selections the press
// makes come from typing.
class CTypingFilter : public QObject {
public:
  explicit CTypingFilter(QObject* pParent) : QObject(pParent) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::KeyPress) {
      pObject->setProperty(_sTypingProperty, true);
      QPointer<QObject> p(pObject);
      // The zero timeout runs from the event loop, so the mark outlasts the selections made while
      // the press itself is handled.
      QTimer::singleShot(0, pObject, [p] {
        if (p) p->setProperty(_sTypingProperty, false);
      });
    }
    return false;
  }
};

} // namespace

bool COMBOCHOICE_Defer(QComboBox* pCombo, std::function<void()> pfApply) {
  QTimer* pTimer = _Timer(pCombo);
  const bool Typing = pCombo->property(_sTypingProperty).toBool() && !pCombo->view()->isVisible();
  if (!Typing) {
    if (pTimer) pTimer->stop();
    return false;
  }
  if (pTimer == nullptr) {
    pTimer = new QTimer(pCombo);
    pTimer->setObjectName(QLatin1String(_sTimerName));
    pTimer->setSingleShot(true);
  }
  // Drops the earlier pfApply, so that after several typed selections only the newest one runs.
  pTimer->disconnect();
  QObject::connect(pTimer, &QTimer::timeout, pCombo, std::move(pfApply));
  pTimer->start(QApplication::keyboardInputInterval());
  return true;
}

void COMBOCHOICE_Watch(QComboBox* pCombo) {
  if (pCombo->property(_sWatchedProperty).toBool()) return;
  pCombo->setProperty(_sWatchedProperty, true);
  pCombo->installEventFilter(new CTypingFilter(pCombo));
}

bool COMBOCHOICE_IsPending(const QComboBox* pCombo) {
  const QTimer* p = _Timer(pCombo);
  return p != nullptr && p->isActive();
}
