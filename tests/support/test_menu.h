// TEST_MENU_WATCH: reads and closes the context menus a call opens, so no test blocks on one.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>

#include "gui/widgets/CPopupMenu.h"

struct TEST_MENU_WATCH {
  QStringList Entries;        // the first menu's entries ("-" a separator), empty: none opened
  bool Opened = false;        // a menu opened
  bool FlagWhileOpen = false; // the program-wide context-menu flag was set while it was open
  QTimer Timer;
  // Entries by text, or by object name.
  explicit TEST_MENU_WATCH(bool ByObjectName = false) {
    Timer.setInterval(5);
    QObject::connect(&Timer, &QTimer::timeout, [this, ByObjectName] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      Opened = true;
      FlagWhileOpen = IsContextMenuOpen();
      for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator())
          Entries << QStringLiteral("-");
        else
          Entries << (ByObjectName ? pAction->objectName() : pAction->text());
      }
      pMenu->close();
    });
    Timer.start();
  }
};
