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

// The bound actions and the echo sink while it lives.
class CTraceEcho {
public:
  CTraceEcho() {
    TEST_App("gui_widgets_trace_dialogs_test");
    APP_SetGuiThread();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MSG_InitCatalogue();
    ACTION_InitTable();
    _Lines().clear();
    CMDECHO_SetLineSink(&_OnLine);
    _pOwner = std::make_unique<QWidget>();
    for (const char* sName :
         {"actionProjSetTraceSource", "actionProjSetTracePortWidth", "actionProjSetTraceTiming",
          "actionProjConfigSWO", "actionEditSysVar"}) {
      QAction* pAction = new QAction(_pOwner.get());
      pAction->setObjectName(QLatin1String(sName));
      const bool SysVar = QLatin1String(sName) == QLatin1String("actionEditSysVar");
      QObject::connect(pAction, &QAction::triggered, [pAction, SysVar] {
        CMDECHO_OnActionTriggered(pAction);
        if (SysVar) ACTION_EditSysVar();
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(_pOwner.get());
  }
  ~CTraceEcho() {
    CMDECHO_SetLineSink(nullptr);
    _pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
  }
  // The lines echoed since the last call.
  static QStringList Take() {
    const QStringList a = _Lines();
    _Lines().clear();
    return a;
  }

private:
  static QStringList& _Lines() {
    static QStringList s_a;
    return s_a;
  }
  static void _OnLine(const QString& Line, I32) { _Lines().append(Line); }
  std::unique_ptr<QWidget> _pOwner; // holds the bound actions
};

class TraceDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    pEcho = std::make_unique<CTraceEcho>();
    SYSVAR_Reset();
  }
  void TearDown() override {
    pEcho.reset();
    SYSVAR_Reset();
  }
  static QStringList TakeEcho() { return CTraceEcho::Take(); }

  std::unique_ptr<CTraceEcho> pEcho;
};
