// Shared helpers of the register model tests: the ARM core plug-in loaded for the core
// register map and width, the console lines, and the tree written out row by row.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "tests/symbols/log_capture.h"

// White-box access: items put into the tree by hand, the index list parser.
class CRegistersDataModelAccess {
public:
  static void AddTopLevel(CRegistersDataModel& Model, REG_ITEM* pItem);
  static QStringList ParseDimIndex(const QString& Text);
};

// The fixture file of the register tests.
QString RegFixture(const char* sName);

// Console lines of the test; every test fails that leaves one it did not take.
class CRegTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Loads the ARM core plug-in for that core and forgets its loading line.
  void InitCore(I32 CoreId);
  // The lines so far, one a line, and forgets them.
  std::string TakeLines();
  // A model under QAbstractItemModelTester, built from the files.
  CRegistersDataModel& Load(const QStringList& Files);

  std::unique_ptr<CRegistersDataModel> pModel;
  std::unique_ptr<QAbstractItemModelTester> pTester;
  std::optional<CLogCapture> Log; // from SetUp to TearDown
};

// Every item below pItem as "qualified name @address" (registers of peripherals) or the
// qualified name alone, depth first; fields only when WithFields.
QStringList RegTreeLines(const REG_ITEM* pItem, bool WithFields);
// The whole tree of the model as RegTreeLines gives it.
QStringList RegModelLines(const CRegistersDataModel& Model, bool WithFields);
// The lines joined for readable failures.
std::string RegJoin(const QStringList& Lines);

// The rows of the "Core" and "Special" groups and gdb's names for them.
struct REG_GDB_ROW {
  const char* sRow; // key of the row
  const char* sGdb; // gdb's register name
};
extern const REG_GDB_ROW aRegCoreRows[17];
// gdb's "info registers" lines ("r0   0x0   0") as name -> value.
QMap<QString, U64> RegParseInfoRegisters(const QString& Output);
// The number of a value text ("0x2000FFD8 (nzCvq)", "0x0000_0001"); false for dashes.
bool RegShownNumber(const QString& Text, U64* pValue);

// A register window in a new dock of pMain named "Registers N" (N: one more than the windows
// listed), appended to the list.
CRegisterWindow* RegAddDockedWindow(QMainWindow* pMain, QList<CRegisterWindow*>* pList);
// Writes "narrow.svd" into the folder: peripheral Q at 0x8000 with a 4-bit register NIB at
// offset 0 and a 32-bit register W at offset 8; its path.
QString RegWriteNarrowSvd(const QString& Dir);
