// The actions of a window's form made from table rows.
#include "gui/framework/actionrow.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>

#include "gui/widgets/icons.h"

namespace {

// Builds a QAction from one table row, setting a text only where the row has one so that Qt's own
// defaults stand for the rest.
bool _IsSet(const char* s) {
  return s != nullptr && s[0] != 0;
}

} // namespace

QAction* ACTIONROW_Make(QObject* pOwner, const FORM_ACTION_ROW& Row) {
  QAction* pAction = new QAction(pOwner);
  pAction->setObjectName(QString::fromLatin1(Row.sObjectName));
  if (Row.sText) pAction->setText(QString::fromLatin1(Row.sText));
  if (Row.sIconText) pAction->setIconText(QString::fromLatin1(Row.sIconText));
  if (Row.sToolTip) pAction->setToolTip(QString::fromLatin1(Row.sToolTip));
  if (Row.sStatusTip) pAction->setStatusTip(QString::fromLatin1(Row.sStatusTip));
  if (_IsSet(Row.sShortcut)) pAction->setShortcut(QKeySequence(QString::fromLatin1(Row.sShortcut)));
  pAction->setShortcutContext(Row.WindowShortcut ? Qt::WindowShortcut
                                                 : Qt::WidgetWithChildrenShortcut);
  pAction->setCheckable(Row.Checkable);
  if (_IsSet(Row.sIcon)) {
    const QString Icon = QString::fromLatin1(Row.sIcon);
    // A leading colon marks a Qt resource path, which QIcon opens itself; other names go through
    // GetIcon.
    pAction->setIcon(Icon.startsWith(QLatin1Char(':')) ? QIcon(Icon) : GetIcon(Icon));
  }
  // Set only when the row asks for it, so that other actions keep following the application-wide
  // setting for menu icons.
  if (Row.NoIconInMenu) pAction->setIconVisibleInMenu(false);
  return pAction;
}
