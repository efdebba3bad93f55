// Window helpers.
#include "gui/widgets/winhelpers.h"

#include <QApplication>
#include <QWidget>

#include "gui/framework/CWindow.h"
#include "gui/widgets/colors.h"

// GetMainWindowWidget
QWidget* GetMainWindowWidget() {
  for (QWidget* pWidget : QApplication::topLevelWidgets()) {
    if (pWidget->objectName() == QLatin1String("MainWindow")) return pWidget;
  }
  return nullptr;
}

// InitDialogAppearance
void InitDialogAppearance(QWidget* pWidget) {
  if (pWidget == nullptr) return;
  pWidget->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint);
  SetFontRecursive(pWidget, GetAppFont(FONT_APP));
  pWidget->setStyleSheet(QStringLiteral("gridline-color:") +
                         GetAppColor(COLOR_TABLE_GRID_LINES).darker(120).name());
}

// SetFontRecursive
void SetFontRecursive(QWidget* pWidget, const QFont& Font) {
  if (pWidget == nullptr) return;
  pWidget->setFont(Font);
  for (QWidget* pChild : pWidget->findChildren<QWidget*>())
    pChild->setFont(Font);
}

// CenterOnParent
void CenterOnParent(QWidget* pWidget) {
  if (pWidget == nullptr || pWidget->parentWidget() == nullptr) return;
  const QPoint Centre = pWidget->parentWidget()->frameGeometry().center();
  pWidget->move(Centre - QPoint(pWidget->width() / 2, pWidget->height() / 2));
}

// FindParentWindow
CWindow* FindParentWindow(QWidget* pWidget) {
  return CWindow::FindWindow(pWidget);
}
