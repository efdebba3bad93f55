// The code profile model over trace_m3_O1.elf with the ARM core plug-in decoding the
// firmware: the program as a session loads it, the source window's documents for line texts,
// the functions of arm-none-eabi-nm -S and the line rows of
// arm-none-eabi-objdump --dwarf=decodedline.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/trace/codeprofile_oracle.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/support/test_print.h"

// The model's internals the tests drive.
struct CODEPROFILE_PEEK {
  // The line item of a row with the location at its start and that line's runs in it.
  static CCodeProfileItem BuildLineItem(CCodeProfileDataModel* p, const CAddrRange& Row) {
    ELF_LINE_RUNS Line;
    Line.Loc = ELF_GetSrcLoc(Row.Start);
    Line.Block = Row;
    Line.Runs = ELF_GetLineBlocksInRange(Line.Loc, Row);
    return p->_BuildLineItem(Line);
  }
  static CCodeProfileItem BuildFuncItem(CCodeProfileDataModel* p, ELF_SYM_HANDLE h) {
    return p->_BuildFuncItem(h);
  }
};

// A function of nm -S: start and size.
struct CP_NM_FUNC {
  U64 Start = 0;
  U64 Size = 0;
};

class CodeProfileTest : public ::testing::Test {
public:
  // The firmware the test opens.
  virtual const char* ElfName() const { return "trace_m3_O1.elf"; }
  void SetUp() override {
    TEST_App("codeprofile_tests");
    MSG_InitCatalogue(); // the catalogue texts, as at start-up
    Elf = TEST_FirmwarePath(ElfName());
    ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
    ASSERT_NE(TEST_OpenProgram(Elf, true), nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    if (!CSourceWindow::GetIfCreated()) {
      ELF_InstallSrcLocServices();
      CSourceWindow::GetInstance();
    }
    ReadNm();
    ReadLineRows();
    OldDir = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
    // Services installed by an earlier test may lack the window's documents: the window
    // installs them when it is made.
    if (ELF_GetSrcLoc(Funcs.at("main").Start).GetDocument(true).isEmpty()) {
      delete CSourceWindow::GetIfCreated();
      ELF_InstallSrcLocServices();
      CSourceWindow::GetInstance();
    }
    OldRespects = SYSVAR_GetInt(PREF_EXEC_PROFILE_RESPECTS_FILTERS);
    OldLineNumbers = SYSVAR_GetInt(PREF_CP_SHOW_LINE_NUMBERS);
    OldHexSeparator = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR);
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0);
    Repaints() = 0;
    // The code windows repaint their counts on the view's profile notice.
    ProfileNotices =
        QObject::connect(CViewData::GetInstance(), &CViewData::Changed,
                         [](U32 Mask, U32) { Repaints() += (Mask & VIEW_PROFILE) != 0; });
    pModel = std::make_unique<CCodeProfileDataModel>();
    PROF_Reset();
  }
  void TearDown() override {
    QObject::disconnect(ProfileNotices);
    pModel.reset();
    PROF_Reset();
    SYSVAR_SetInt(PREF_EXEC_PROFILE_RESPECTS_FILTERS, OldRespects);
    SYSVAR_SetInt(PREF_CP_SHOW_LINE_NUMBERS, OldLineNumbers);
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, OldHexSeparator);
    QDir::setCurrent(OldDir);
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    ELF_Close();
  }

  void ReadNm() {
    std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm -S " + Elf));
    for (std::string sLine; std::getline(Nm, sLine);) {
      std::istringstream Line(sLine);
      std::string sAddr, sSize, sKind, sName;
      if (!(Line >> sAddr >> sSize >> sKind >> sName)) continue;
      if (sKind != "T" && sKind != "t") continue;
      Funcs[sName] = {std::stoull(sAddr, nullptr, 16), std::stoull(sSize, nullptr, 16)};
    }
  }
  void ReadLineRows() { LineRows = CP_ReadLineRows(Elf); }

  // The first item of a kind whose display text starts with the text, depth first.
  static CCodeProfileItem* Find(CCodeProfileItem& From, CODE_PROFILE_ITEM_TYPE Type,
                                const QString& Text) {
    if (From.Type == Type && From.GetText().startsWith(Text)) return &From;
    for (CCodeProfileItem& Child : From.Children) {
      if (CCodeProfileItem* p = Find(Child, Type, Text)) return p;
    }
    return nullptr;
  }
  // The item of a kind that starts at an address, depth first.
  static CCodeProfileItem* FindAt(CCodeProfileItem& From, CODE_PROFILE_ITEM_TYPE Type, U64 Addr) {
    if (From.Type == Type && From.GetAddr() == Addr) return &From;
    for (CCodeProfileItem& Child : From.Children) {
      if (CCodeProfileItem* p = FindAt(Child, Type, Addr)) return p;
    }
    return nullptr;
  }
  CCodeProfileItem* Func(const char* sName) { return FindAt(pModel->Root, CPI_FUNC, Start(sName)); }
  U64 Start(const char* sName) const { return Funcs.at(sName).Start; }
  // Counts of the addresses given (fetches and not-executed ones), total = their sum.
  void SetCounts(const std::map<U64, std::pair<U64, U64>>& Counts) {
    U64 First = Counts.begin()->first, Last = Counts.rbegin()->first;
    const U32 Num = (U32)((Last - First) / 2 + 1);
    std::vector<U64> F(Num), N(Num);
    U64 TotalF = 0, TotalN = 0;
    for (const auto& [a, c] : Counts) {
      F[(a - First) / 2] = c.first;
      N[(a - First) / 2] = c.second;
      TotalF += c.first;
      TotalN += c.second;
    }
    PROF_SetCounts(First, Num, TotalF, TotalN, F.data(), N.data());
  }

  static int& Repaints() {
    static int n = 0;
    return n;
  }
  QMetaObject::Connection ProfileNotices;

  std::string Elf;
  QString OldDir;
  I64 OldRespects = 0, OldLineNumbers = 0, OldHexSeparator = 0;
  std::map<std::string, CP_NM_FUNC> Funcs;
  std::vector<CP_LINE_ROW> LineRows;
  std::unique_ptr<CCodeProfileDataModel> pModel;
};

// A firmware opened as a session has it, with the ARM plug-in and the command table; closed,
// with the filter history emptied, when it goes.
struct CP_PROGRAM {
  explicit CP_PROGRAM(const std::string& Elf) {
    TEST_App("codeprofile_tests");
    MSG_InitCatalogue();
    Open = ELF_Open(QString::fromStdString(Elf)) == 0 && TEST_OpenProgram(Elf, true) != nullptr;
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    ACTION_InitTable();
  }
  ~CP_PROGRAM() {
    CCodeProfileWindow::FilterCmdHistory().clear();
    ACTION_InstallTable(nullptr, 0);
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    ELF_Close();
  }
  bool Open = false;
};
