// A stand-in for the main window: a window named "MainWindow" that owns the Window.Clear,
// Window.SetDisplayFormat and Window.Export commands and handles them as the main window does
// (find the named window, call it), with the console echo attached to both windows.
#pragma once

#include <QAction>
#include <QStringList>
#include <vector>

#include "core/const.h"
#include "gui/framework/CWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"

class CStandInMain : public CWindow {
public:
  enum : int {
    ID_SET_DISPLAY_FORMAT = ACTION_ID("Window.SetDisplayFormat"),
    ID_CLEAR = ACTION_ID("Window.Clear"),
    ID_EXPORT = ACTION_ID("Window.Export")
  };

  CStandInMain() : CWindow(nullptr, "MainWindow") {
    ACTION_InitTable();
    _Add("actionWindowClear", &CStandInMain::OnClear);
    _Add("actionWindowSetDisplayFormat", &CStandInMain::OnSetDisplayFormat);
    _Add("actionWindowExport", &CStandInMain::OnExport);
    ACTION_LinkWidgetActions(this);
    Echo(this);
  }
  ~CStandInMain() override { CMDECHO_SetLineSink(nullptr); }

  // Links a debug window's actions and echoes its commands.
  void Echo(CWindow* pWindow) {
    ACTION_LinkWidgetActions(pWindow);
    connect(pWindow, &CWindow::ActionTriggered, &CMDECHO_OnActionTriggered);
    connect(pWindow, &CWindow::ActionPerformed, &CMDECHO_OnActionPerformed);
  }

  CWindow* Find(const QString& Name) {
    for (CWindow* pWindow : findChildren<CWindow*>()) {
      if (pWindow->IsMatched(Name)) return pWindow;
    }
    return nullptr;
  }

  void OnClear() {
    const QStringList Args = ACTION_GetArgs(ID_CLEAR);
    aCommand.push_back("Clear " + Args.join(","));
    CWindow* pWindow = Find(Args.value(0));
    if (pWindow != nullptr && pWindow->IsContentsModifiable()) pWindow->Clear();
  }
  void OnSetDisplayFormat() {
    const QStringList Args = ACTION_GetArgs(ID_SET_DISPLAY_FORMAT);
    aCommand.push_back("SetDisplayFormat " + Args.join(","));
    CWindow* pWindow = Find(Args.value(0));
    if (pWindow != nullptr) {
      pWindow->SetDisplayFormat((int)CONST_GetValue(Args.value(1).toUtf8().constData()));
    }
  }
  void OnExport() {
    const QStringList Args = ACTION_GetArgs(ID_EXPORT);
    aCommand.push_back("Export " + Args.join(","));
    CWindow* pWindow = Find(Args.value(0));
    QString Error;
    if (pWindow != nullptr && !pWindow->Export(Args.value(1), Error)) {
      ACTION_SetResult(ID_EXPORT, Error);
      ExportError = Error;
    }
  }

  std::vector<QString> aCommand; // commands handled, with their arguments
  QString ExportError;           // the error text of the last failed export

private:
  void _Add(const char* sName, void (CStandInMain::*pfSlot)()) {
    QAction* pAction = new QAction(this);
    pAction->setObjectName(sName);
    ConnectAction(pAction, this, pfSlot);
  }
};
