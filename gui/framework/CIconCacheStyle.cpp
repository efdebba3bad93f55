/*
 * Answers requests for the listed title bar and extension icons from a hash that the style fills
 * on demand, and passes other requests straight to the base style. The hash is filled inside a
 * const method, so it is mutable, and entries stay until the style is destroyed.
 */
#include "gui/framework/CIconCacheStyle.h"

#include <QGuiApplication>
#include <QStyleOption>

namespace {

// The pixmaps the docks' title buttons and the tool bars' extension buttons show.
const QStyle::StandardPixmap _aCached[] = {
    QStyle::SP_TitleBarCloseButton,
    QStyle::SP_TitleBarNormalButton,
    QStyle::SP_DockWidgetCloseButton,
    QStyle::SP_ToolBarHorizontalExtensionButton,
    QStyle::SP_ToolBarVerticalExtensionButton,
};

} // namespace

CIconCacheStyle::CIconCacheStyle(QStyle* pBase) : QProxyStyle(pBase) {}

bool CIconCacheStyle::IsCached(StandardPixmap Icon) {
  for (StandardPixmap Cached : _aCached)
    if (Cached == Icon) return true;
  return false;
}

QIcon CIconCacheStyle::standardIcon(StandardPixmap Icon, const QStyleOption* pOption,
                                    const QWidget* pWidget) const {
  if (!IsCached(Icon)) return QProxyStyle::standardIcon(Icon, pOption, pWidget);
  // Without an option the base takes the application's direction.
  const Qt::LayoutDirection Direction =
      pOption != nullptr ? pOption->direction : QGuiApplication::layoutDirection();
  // The direction letter also keeps the number apart from a theme name that starts with a digit.
  const QString Key = QString::number((int)Icon) +
                      QLatin1Char(Direction == Qt::RightToLeft ? 'r' : 'l') + QIcon::themeName();
  auto It = _Cache.constFind(Key);
  if (It == _Cache.constEnd())
    It = _Cache.insert(Key, QProxyStyle::standardIcon(Icon, pOption, pWidget));
  return *It;
}
