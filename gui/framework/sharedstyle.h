// The one instance of a proxy style for the whole application, made on first use. Widgets
// share it through setStyle; the application deletes it at its end, after the last widget.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QStyle>

template <class STYLE> QStyle* GetSharedStyle() {
  static QPointer<QStyle> s_pStyle;
  if (s_pStyle == nullptr) {
    s_pStyle = new STYLE();
    s_pStyle->setParent(QCoreApplication::instance());
  }
  return s_pStyle;
}
