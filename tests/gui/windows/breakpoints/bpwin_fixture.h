// The breakpoint window on the simulated SIM-M3-256K with a firmware loaded, its symbols open
// and the device's completions reaching the window: the fixture of the window's tests.
#pragma once

#include <QAbstractItemModelTester>
#include <QMap>
#include <QStringList>
#include <memory>

#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "tests/device/core_device_fixture.h"

class BpWinTest : public CoreDeviceTest {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Loads the firmware into the board (standing at reset) and opens its symbols.
  bool Load(const char* sElf);
  // Dispatches events until no breakpoint job is pending.
  bool Settle();
  // Resumes the target and waits for the next halt: its PC, all ones when none came.
  U64 RunToHalt();
  // The completions of a job type recorded from Pos on.
  int CountJobs(const char* sType, size_t Pos) const;
  // gdb-multiarch's addresses of "break basic.c:N" in the ELF file, in its listing order
  // (ascending); empty with the reason in *pWhy when gdb did not answer.
  static QList<U64> GdbBreakAddrs(const QString& Elf, U32 Line, QString* pWhy);
  // arm-none-eabi-nm's addresses by symbol name; empty when the tool did not answer.
  static QMap<QString, U64> NmAddrs(const QString& Elf);
  // The location of a "basic.c:N" text (moved to a line with code), its error text.
  CSrcLoc Loc(const QString& Text, QString* pError = nullptr);

  CBreakpointWindow* pWin = nullptr;
  QString ElfPath;
};

// The same with the commands the window serves dispatched as the main window does (a QAction
// per command, echoed to the console before its body runs), and Firmware() loaded.
class BpCmd : public BpWinTest {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
  virtual const char* Firmware() const { return "basic_m3_O0.elf"; }
  // Binds a model of the window to a tree view of the test, under the fatal model tester.
  void BindModel(CTableModel* pModel);
  // Runs a console line and waits for the window's jobs: the command's result text.
  QString Run(const QString& Line);
  // "0x" and the hexadecimal address of a symbol.
  QString Hex(const char* sSymbol);

  static void EchoSink(const QString& Line, I32 ColorId);
  static QStringList EchoLines; // the console's lines since the set-up
  CTableModel* pBound = nullptr;
  std::unique_ptr<CTreeView> pView;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};
