// The one instance of a proxy style for the whole application, made on first use. Widgets
// share it through setStyle; the application deletes it at its end, after the last widget.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

template <class STYLE> QStyle* GetSharedStyle() {
  static QPointer<QStyle> s_pStyle;
  if (s_pStyle == nullptr) {
    s_pStyle = new STYLE();
    s_pStyle->setParent(QCoreApplication::instance());
  }
  return s_pStyle;
}

// A new instance of the application's style, for a proxy style to take over: the application's
// own instance stays with the application. Null for a style without a name.
inline QStyle* NewApplicationStyle() {
  return QStyleFactory::create(QApplication::style()->name());
}
