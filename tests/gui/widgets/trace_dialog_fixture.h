// The fixture of the trace and target interface dialog tests: the real action table with the
// trace commands and Edit.SysVar bound to actions that echo through the console's command
// path (Edit.SysVar also sets its variable, as its body does), the echoed lines collected, the
// variables at their defaults and the English locale the program starts with.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QLocale>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"
#include "tests/support/test_print.h"

inline void PrintTo(const QStringList& Lines, std::ostream* pOut) {
  *pOut << "{";
  for (const QString& Line : Lines)
    *pOut << "\n  \"" << Line.toStdString() << '"';
  *pOut << "}";
}

class TraceDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_trace_dialogs_test");
    APP_SetGuiThread();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MSG_InitCatalogue();
    SYSVAR_Reset();
    ACTION_InitTable();
    _aEcho().clear();
    CMDECHO_SetLineSink(&_OnLine);
    pOwner = std::make_unique<QWidget>();
    for (const char* sName :
         {"actionProjSetTraceSource", "actionProjSetTracePortWidth", "actionProjSetTraceTiming",
          "actionProjConfigSWO", "actionEditSysVar"}) {
      QAction* pAction = new QAction(pOwner.get());
      pAction->setObjectName(QLatin1String(sName));
      const bool SysVar = QLatin1String(sName) == QLatin1String("actionEditSysVar");
      QObject::connect(pAction, &QAction::triggered, [pAction, SysVar] {
        CMDECHO_OnActionTriggered(pAction);
        if (SysVar) ACTION_EditSysVar();
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(pOwner.get());
  }
  void TearDown() override {
    CMDECHO_SetLineSink(nullptr);
    pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
    SYSVAR_Reset();
  }
  // The lines echoed since the last call.
  static QStringList TakeEcho() {
    const QStringList a = _aEcho();
    _aEcho().clear();
    return a;
  }

  std::unique_ptr<QWidget> pOwner; // holds the bound actions

private:
  static QStringList& _aEcho() {
    static QStringList s_a;
    return s_a;
  }
  static void _OnLine(const QString& Line, I32) { _aEcho().append(Line); }
};
