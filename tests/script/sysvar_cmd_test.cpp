// The commands Edit.SysVar and Edit.Preference run by name through the registry with the
// console's echo, their helpers, and the variables that live in the device's configuration
// on the simulated target.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/const.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "device/CHeadlessListener.h"
#include "device/devconfig.h"
#include "device/devjob.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/cmdecho.h"
#include "script/yapi.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"

namespace {

// The two rows as the command list has them (flags E M C A, and U for Edit.SysVar), each
// bound to a QAction whose slot runs the command's body between the console's observers.
class CSysVarCommands {
public:
  CSysVarCommands() {
    TEST_App("sysvar_cmd_test");
    APP_SetGuiThread();
    _pCurrent = this;
    std::vector<GUI_ACTION> aRows(2);
    _SetRow(&aRows[0], ACTION_ID_EDIT_PREFERENCE, "Edit.Preference (int SysVarID, __int64 Value);",
            "actionEditPreference", false);
    _SetRow(&aRows[1], ACTION_ID_EDIT_SYSVAR, "Edit.SysVar (int VarID, __int64 Value);",
            "actionEditSysVar", true);
    ACTION_InstallTable(aRows.data(), (I32)aRows.size());
    CMDECHO_SetLineSink(&_OnLine);
    ACTION_SetSysVarEditedFuncs(&_OnSysVarEdited, &_OnPreferenceEdited);
    _pWindow = std::make_unique<QWidget>();
    for (const GUI_ACTION& Row : aRows) {
      QAction* pAction = new QAction(_pWindow.get());
      pAction->setObjectName(Row.sObjectName);
      const bool SysVar = Row.Id == ACTION_ID_EDIT_SYSVAR;
      QObject::connect(pAction, &QAction::triggered, [pAction, SysVar] {
        CMDECHO_OnActionTriggered(pAction);
        SysVar ? ACTION_EditSysVar() : ACTION_EditPreference();
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(_pWindow.get());
  }
  ~CSysVarCommands() {
    ACTION_SetSysVarEditedFuncs(nullptr, nullptr);
    CMDECHO_SetLineSink(nullptr);
    _pWindow.reset();
    ACTION_InstallTable(nullptr, 0);
    _pCurrent = nullptr;
  }

  std::vector<std::string> aLines;                // console lines, "I " info, "E " error
  std::vector<std::pair<I32, I64>> aSysVarEdited; // SysVarEdited announcements
  std::vector<std::pair<I32, I64>> aPrefEdited;   // UserPreferenceEdited announcements

private:
  static void _SetRow(GUI_ACTION* pRow, I32 Id, const char* sProto, const char* sObject,
                      bool Untyped) {
    *pRow = GUI_ACTION{};
    pRow->Id = Id;
    pRow->bEcho = pRow->bMulti = pRow->bClearArgs = pRow->bEchoAfter = 1;
    pRow->bUntypedArgs = Untyped ? 1 : 0;
    pRow->pfScriptFunc = YAPI_GetEntryPoint(Id);
    pRow->sPrototype = QStringLiteral("__api__ int ") + QLatin1String(sProto);
    pRow->sArgNames = QStringLiteral("ID, Value");
    pRow->sObjectName = QLatin1String(sObject);
    pRow->SysVarId = ACTION_NO_SYSVAR;
  }
  static void _OnLine(const QString& Line, I32 ColorId) {
    _pCurrent->aLines.push_back((ColorId == CMDECHO_COLOR_ERROR ? "E " : "I ") +
                                Line.toStdString());
  }
  static void _OnSysVarEdited(I32 Id, I64 Value) {
    _pCurrent->aSysVarEdited.push_back({Id, Value});
  }
  static void _OnPreferenceEdited(I32 Id, I64 Value) {
    _pCurrent->aPrefEdited.push_back({Id, Value});
  }

  static CSysVarCommands* _pCurrent;
  std::unique_ptr<QWidget> _pWindow;
};

CSysVarCommands* CSysVarCommands::_pCurrent = nullptr;

class SysVarCmdTest : public ::testing::Test {
protected:
  void SetUp() override { SYSVAR_Reset(); }
  void TearDown() override { SYSVAR_Reset(); }
};

// The value of a variable: its text for a string variable, else its number.
std::string ValueOf(I32 Id) {
  if (SYSVAR_IsString((SYSVAR_ID)Id)) return SYSVAR_GetText((SYSVAR_ID)Id).toStdString();
  return std::to_string(SYSVAR_GetInt((SYSVAR_ID)Id));
}

std::string ShadowOf(I32 Id) {
  if (SYSVAR_IsString((SYSVAR_ID)Id)) return SYSVAR_GetShadowText((SYSVAR_ID)Id).toStdString();
  return std::to_string(SYSVAR_GetShadow((SYSVAR_ID)Id));
}

// A typed console line: the result value, the console lines, the variable's value and
// shadow afterwards, and the announcement. Each row starts from the defaults.
TEST_F(SysVarCmdTest, ConsoleLines) {
  struct CASE {
    const char* sLine;
    I64 Result;
    std::vector<std::string> aLines;
    I32 Var;
    std::string Value, Shadow;
    bool Announced;
  };
  // clang-format off
  const CASE aCase[] = {
      {"Edit.SysVar VAR_ACCESS_WIDTH AW_HALF_WORD", 0,
       {"I Edit.SysVar (VAR_ACCESS_WIDTH, AW_HALF_WORD);"}, VAR_ACCESS_WIDTH, "2", "0", true},
      {"Edit.SysVar (0x10, 0)", 0,
       {"I Edit.SysVar (VAR_RESET_MODE, RM_RESET_HALT);"}, VAR_RESET_MODE, "0", "1", true},
      {"Edit.SysVar var_trace_port_delay_0 -500 false", 0, {}, VAR_TRACE_PORT_DELAY_0,
       "-500", "2000", true},
      {"Edit.SysVar VAR_BREAK_AT_THIS_SYMBOL app_main", 0,
       {"I Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, app_main);"}, VAR_BREAK_AT_THIS_SYMBOL, "app_main",
       "main", true},
      {"Edit.SysVar VAR_RESET_MODE", -1,
       {"I Edit.SysVar (VAR_RESET_MODE);", "E Edit.SysVar (VAR_RESET_MODE): Wrong parameter count"}, VAR_RESET_MODE, "1", "1",
       false},
      {"Edit.SysVar VAR_NOPE 1", -1,
       {"I Edit.SysVar (VAR_NOPE, 1);", "E Edit.SysVar (VAR_NOPE, 1): Unknown system variable: VAR_NOPE"}, VAR_RESET_MODE, "1",
       "1", false},
      {"Edit.SysVar VAR_ACCESS_WIDTH 5", -1,
       {"I Edit.SysVar (VAR_ACCESS_WIDTH, 5);", "E Edit.SysVar (VAR_ACCESS_WIDTH, 5): Invalid parameter: 5"}, VAR_ACCESS_WIDTH, "0",
       "0", false},
      {"Edit.SysVar PREF_MAX_STRUCT_DEPTH 500", -1,
       {"I Edit.SysVar (PREF_MAX_STRUCT_DEPTH, 500);", "E Edit.SysVar (PREF_MAX_STRUCT_DEPTH, 500): Invalid parameter: 500"},
       PREF_MAX_STRUCT_DEPTH, "3", "3", false},
      {"Edit.Preference PREF_SHOW_SIDEBAR_SRC no", 0,
       {"I Edit.Preference (PREF_SHOW_BP_BAR_SRC, 0);"}, PREF_SHOW_BP_BAR_SRC, "0", "1", true},
      {"Edit.Preference (pref_tab_spacing, 4, true)", 0,
       {"I Edit.Preference (PREF_TAB_SPACING, 4);"}, PREF_TAB_SPACING, "4", "4", true},
      {"Edit.Preference (PREF_TAB_SPACING, 6, 1, false)", 0, {}, PREF_TAB_SPACING, "6", "6",
       true},
      {"Edit.Preference PREF_NOPE 1", -1,
       {"I Edit.Preference (PREF_NOPE, 1);", "E Edit.Preference (PREF_NOPE, 1): Unknown preference: PREF_NOPE"}, PREF_TAB_SPACING,
       "2", "2", false},
      {"Edit.Preference PREF_MAX_STRUCT_DEPTH abc", -1,
       {"I Edit.Preference (PREF_MAX_STRUCT_DEPTH, abc);", "E Edit.Preference (PREF_MAX_STRUCT_DEPTH, abc): Invalid parameter: abc"},
       PREF_MAX_STRUCT_DEPTH, "3", "3", false},
      {"Edit.Preference VAR_BREAK_AT_THIS_SYMBOL x", -1,
       {"I Edit.Preference (VAR_BREAK_AT_THIS_SYMBOL, x);", "E Edit.Preference (VAR_BREAK_AT_THIS_SYMBOL, x): Invalid parameter: x"},
       VAR_BREAK_AT_THIS_SYMBOL, "main", "main", false},
      {"Edit.Preference PREF_TAB_SPACING", -1,
       {"I Edit.Preference (PREF_TAB_SPACING);", "E Edit.Preference (PREF_TAB_SPACING): Wrong parameter count"}, PREF_TAB_SPACING, "2",
       "2", false},
  };
  // clang-format on
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sLine);
    SYSVAR_Reset();
    CSysVarCommands Commands;
    EXPECT_EQ(CMDECHO_ExecuteCommand(QString::fromUtf8(c.sLine)), 1);
    const int Id = QString::fromUtf8(c.sLine).startsWith("Edit.SysVar") ? ACTION_ID_EDIT_SYSVAR
                                                                        : ACTION_ID_EDIT_PREFERENCE;
    EXPECT_EQ(ACTION_GetResultValue(Id), c.Result);
    EXPECT_EQ(Commands.aLines, c.aLines);
    EXPECT_EQ(ValueOf(c.Var), c.Value);
    EXPECT_EQ(ShadowOf(c.Var), c.Shadow);
    const auto& aEdited =
        Id == ACTION_ID_EDIT_SYSVAR ? Commands.aSysVarEdited : Commands.aPrefEdited;
    EXPECT_EQ(aEdited.size(), c.Announced ? 1u : 0u);
    if (c.Announced && !aEdited.empty()) {
      EXPECT_EQ(aEdited[0].first, c.Var);
      EXPECT_EQ(std::to_string(aEdited[0].second),
                SYSVAR_IsString((SYSVAR_ID)c.Var) ? "0" : c.Value);
    }
  }
}

// Run from code with ACTION_Execute: texts with blanks, names quoted in the message.
TEST_F(SysVarCmdTest, ExecuteByName) {
  CSysVarCommands Commands;
  EXPECT_EQ(ACTION_Execute(ACTION_ID_EDIT_SYSVAR, "my var", "1"), -1);
  EXPECT_EQ(ACTION_Execute(ACTION_ID_EDIT_SYSVAR, "VAR_MEM_ZONE_RUNNING", "AHB AP"), 0);
  EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), "AHB AP");
  EXPECT_EQ(ACTION_Execute(ACTION_ID_EDIT_SYSVAR, "VAR_MEM_ZONE_RUNNING", QString(101, 'z')), -1);
  EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), "AHB AP");
  const std::string Long(101, 'z');
  EXPECT_EQ(Commands.aLines,
            (std::vector<std::string>{
                "I Edit.SysVar (my var, 1);",
                "E Edit.SysVar (my var, 1): Unknown system variable: \"my var\"",
                "I Edit.SysVar (VAR_MEM_ZONE_RUNNING, AHB AP);",
                "I Edit.SysVar (VAR_MEM_ZONE_RUNNING, " + Long + ");",
                "E Edit.SysVar (VAR_MEM_ZONE_RUNNING, " + Long + "): Invalid parameter: " + Long}));
}

// The helpers run the commands with the variable's name and the text of exactly the value.
TEST_F(SysVarCmdTest, ExecHelpers) {
  CSysVarCommands Commands;
  EXPECT_FALSE(ACTION_ExecEditPreference(118, 1, true, true));
  EXPECT_FALSE(ACTION_ExecEditSysVar(-1, 1, true));
  EXPECT_TRUE(Commands.aLines.empty());

  EXPECT_TRUE(ACTION_ExecEditPreference(PREF_TRACE_SYNC_WITH_CODE, 0, true, true));
  EXPECT_EQ(SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE), 0);
  EXPECT_EQ(SYSVAR_GetShadow(PREF_TRACE_SYNC_WITH_CODE), 0);
  EXPECT_TRUE(ACTION_ExecEditPreference(PREF_TIMELINE_WHEEL_MODE, 4, false, false));
  EXPECT_EQ(SYSVAR_GetInt(PREF_TIMELINE_WHEEL_MODE), 4);
  EXPECT_EQ(SYSVAR_GetShadow(PREF_TIMELINE_WHEEL_MODE), 0);
  EXPECT_TRUE(ACTION_ExecEditSysVar(VAR_HSS_SPEED, 1000000, true));
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 1000000);
  // -1 is a value of its own here: the u64 "none" address, not the current value.
  SYSVAR_SetValue(SYSVAR_GetEntry(VAR_BREAK_AT_THIS_PC), 0x8000, false);
  EXPECT_TRUE(ACTION_ExecEditSysVar(VAR_BREAK_AT_THIS_PC, -1, false));
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC), -1);
  EXPECT_TRUE(ACTION_ExecEditSysVar(VAR_TRACE_PORT_DELAY_3, -1, true));
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_3), -1);
  EXPECT_EQ(Commands.aLines, (std::vector<std::string>{
                                 "I Edit.Preference (PREF_TRACE_SYNC_WITH_CODE, 0);",
                                 "I Edit.SysVar (VAR_HSS_SPEED, 1000000);",
                                 "I Edit.SysVar (VAR_TRACE_PORT_DELAY_3, -1);",
                             }));
}

// The helpers' edge cases: what runs, what the console shows and what they return. A value
// the handler refuses reads as not set.
TEST_F(SysVarCmdTest, ExecHelperCases) {
  struct CASE {
    const char* sWhat;
    bool SysVar;       // Edit.SysVar instead of Edit.Preference
    I32 Id;            // variable id
    I64 Value;         // value handed over
    bool Flag;         // shadow (preference) or echo (system variable)
    bool Echo;         // echo flag of a preference
    bool Result;       // what the helper returns
    const char* sLine; // the start of the last console line; null for none
  };
  const CASE aCase[] = {
      {"id above the table", false, 118, 1, true, true, false, nullptr},
      {"last id, choice text", false, PREF_TRACE_SYNC_WITH_CODE, 1, true, true, true,
       "I Edit.Preference (PREF_TRACE_SYNC_WITH_CODE, 1);"},
      {"no text of its own", true, VAR_TRACE_PORT_DELAY_3, -1, true, true, true,
       "I Edit.SysVar (VAR_TRACE_PORT_DELAY_3, -1);"},
      {"echo off", false, PREF_TIMELINE_WHEEL_MODE, 3, false, false, true, nullptr},
      {"refused preference", false, PREF_TIMELINE_WHEEL_MODE, 7, true, false, false,
       "E Edit.Preference (PREF_TIMELINE_WHEEL_MODE, 7, TRUE, FALSE): Invalid parameter: 7"},
      {"refused system variable", true, VAR_ACCESS_WIDTH, 3, false, false, false,
       "E Edit.SysVar (VAR_ACCESS_WIDTH, 3, FALSE): Invalid parameter: 3"},
      {"after a refusal", false, PREF_TIMELINE_WHEEL_MODE, 4, false, false, true, nullptr},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    CSysVarCommands Commands;
    const bool Result = c.SysVar ? ACTION_ExecEditSysVar(c.Id, c.Value, c.Flag)
                                 : ACTION_ExecEditPreference(c.Id, c.Value, c.Flag, c.Echo);
    EXPECT_EQ(Result, c.Result);
    if (c.sLine == nullptr) {
      EXPECT_TRUE(Commands.aLines.empty());
    } else {
      ASSERT_FALSE(Commands.aLines.empty());
      EXPECT_EQ(Commands.aLines.back().rfind(c.sLine, 0), 0u) << Commands.aLines.back();
    }
    if (c.Result) {
      EXPECT_EQ(SYSVAR_GetInt((SYSVAR_ID)c.Id), c.Value);
    }
  }
}

// Ids 21..23 bound to the configuration of a device on the simulated probe; the
// application object is the commands' one.
class SysVarDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("sysvar_cmd_test");
    APP_SetGuiThread();
    YELKINARM_Close();
    char acErr[256];
    ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr))) << acErr;
    pMain = std::make_unique<CHeadlessListener>();
    pDevice = CDevice::GetInstance();
    QElapsedTimer Timer;
    Timer.start();
    while (!pDevice->IsStarted() && !Timer.hasExpired(20000))
      QCoreApplication::processEvents();
    ASSERT_TRUE(pDevice->IsStarted());
    CDevice::InstallSysVarBinder();
    SYSVAR_Reset();
  }
  void TearDown() override {
    SYSVAR_SetBindFunc(nullptr);
    CDevice::DestroyInstance();
    pMain.reset();
    YELKINARM_Close();
    SYSVAR_Reset();
  }

  CDevice* pDevice = nullptr;
  std::unique_ptr<CHeadlessListener> pMain;

  I32 DeviceSpeed() { return *(I32*)pDevice->GetConfigParamPtr(DCP_SPEED); }

  // The device's settings text, checked by xmllint, and an element's text.
  std::string XPath(const std::string& Element) {
    const std::string Path = TEST_ScratchPath("sysvar_device_settings.xml");
    std::ofstream(Path) << pDevice->GetConfigXml();
    return TEST_XmlText(Path, Element);
  }
};

TEST_F(SysVarDeviceTest, InterfaceSpeedLivesInTheDevice) {
  EXPECT_EQ(DeviceSpeed(), CDevice::GetDefaultConfig()->Speed);
  EXPECT_EQ(SYSVAR_GetValueTextById(VAR_TIF_SPEED), "4 MHz");
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>({VAR_TIF_SPEED}));
  EXPECT_EQ(DeviceSpeed(), 4000000); // kept by the project reset

  {
    CSysVarCommands Commands;
    EXPECT_EQ(ACTION_Execute(ACTION_ID_EDIT_SYSVAR, "VAR_TIF_SPEED", "2 MHz"), 0);
    EXPECT_EQ(Commands.aSysVarEdited, (std::vector<std::pair<I32, I64>>{{VAR_TIF_SPEED, 2000000}}));
    EXPECT_EQ(ACTION_Execute(ACTION_ID_EDIT_SYSVAR, "VAR_TIF_SCAN_CHAIN_POS", "3"), 0);
  }
  EXPECT_EQ(DeviceSpeed(), 2000000);
  EXPECT_EQ(pDevice->GetConfig().DRPre, 3);
  // What the main window does on SysVarEdited: the device applies the speed in a job, and
  // its settings text follows.
  ASSERT_EQ(pDevice->SetConfigParamAsync(DCP_SPEED, SYSVAR_GetInt(VAR_TIF_SPEED)), 0);
  pDevice->WaitForJobCompletionOrTO(JT_SET_CONFIG_PARAM, true, 20000);
  EXPECT_EQ(XPath("Speed"), "2000");

  // A speed that is no choice shows as its speed text; none is listed once it is 0.
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->SetConfigParam(DCP_SPEED, 4500000);
  }
  EXPECT_EQ(SYSVAR_GetValueTextById(VAR_TIF_SPEED),
            QString::fromUtf8(CONST_FormatSpeed(4500000, true)));
  SYSVAR_SetInt(VAR_TIF_SPEED, 0);
  EXPECT_EQ(SYSVAR_GetValueTextById(VAR_TIF_SPEED), "Auto Speed");
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>({VAR_TIF_SCAN_CHAIN_POS}));
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>({VAR_TIF_SCAN_CHAIN_POS}));
  DEVICE_PEEK::Config(pDevice).DRPre = 0;
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>());

  // The device goes: the three have no value location until the next reset.
  CDevice::DestroyInstance();
  pDevice = nullptr;
  EXPECT_EQ(SYSVAR_GetValueTextById(VAR_TIF_SPEED), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_TIF_SPEED), 0);
}

// SYSVAR_Reset creates the device when there is none yet.
TEST_F(SysVarDeviceTest, ResetCreatesTheDevice) {
  CDevice::DestroyInstance();
  ASSERT_EQ(CDevice::GetIfCreated(), nullptr);
  SYSVAR_Reset();
  pDevice = CDevice::GetIfCreated();
  ASSERT_NE(pDevice, nullptr);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TIF_SPEED), 4000000);
}

} // namespace
