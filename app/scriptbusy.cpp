// Keeping the window alive while a project-script or plug-in function runs.
#include "app/scriptbusy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "plugins/CJavaScript.h"
#include "script/projscript.h"

namespace {

// Swallows user input while installed; Escape asks the running functions to stop.
class CScriptBusyFilter : public QObject {
public:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    switch (pEvent->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape) {
        PROJSCRIPT_StopRunningFunctions();
        JS_StopRunningFunctions();
      }
      return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close: // the window closes once the function has ended
      return true;
    default:
      return QObject::eventFilter(pObject, pEvent);
    }
  }
};

} // namespace

void SCRIPTBUSY_Poll() {
  QCoreApplication* pApp = QCoreApplication::instance();
  if (pApp == nullptr) return;
  CScriptBusyFilter Filter;
  pApp->installEventFilter(&Filter);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  pApp->removeEventFilter(&Filter);
}
