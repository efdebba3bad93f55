// A proxy style that makes each of the base style's title bar and tool bar extension icons once
// per style: the base builds a new icon, reading or decoding its pictures, on every ask, and
// each dock and tool bar asks when made, restyled and re-docked.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

class CIconCacheStyle : public QProxyStyle {
public:
  // Over pBase (taken over), or over the application's style without one.
  explicit CIconCacheStyle(QStyle* pBase = nullptr);

  // The base's icon of a cached pixmap, made on its first ask for this direction and icon
  // theme; any other pixmap is the base's fresh answer.
  QIcon standardIcon(StandardPixmap Icon, const QStyleOption* pOption = nullptr,
                     const QWidget* pWidget = nullptr) const override;

  // Whether the icon of Icon is kept: the base's answer reads no more of the ask than its
  // direction.
  static bool IsCached(StandardPixmap Icon);

private:
  mutable QHash<QString, QIcon> _Cache; // by pixmap, direction and icon theme
};
