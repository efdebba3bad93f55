// The trace window with the ARM core plug-in decoding the firmware and the source window's
// documents giving the source texts (the tests' folder is the firmware's, whose sources are
// named relative to it).
#pragma once

#include <QDir>

#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/windows/source/CSourceWindow.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/trace/trace_fixture.h"

class TraceTextTest : public TraceWindowTest {
public:
  void SetUp() override {
    TraceWindowTest::SetUp();
    // No timestamp column unless a test turns it on (a paint computes its width).
    OldTimestampFormat = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
    SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 0);
    TRACEWIN_PEEK::SetTimestampWidth(pWin, 0);
    ASSERT_NE(TEST_OpenProgram(Elf, true), nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    // Source lines come from the source window's documents; the window installs the
    // source-location services once, when it is made.
    if (!CSourceWindow::GetIfCreated()) {
      ELF_InstallSrcLocServices();
      CSourceWindow::GetInstance();
    }
    OldDir = QDir::currentPath();
    // The firmware's sources are named relative to the folder it was built in.
    QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
    Insns = TEST_ObjdumpInsns(Elf);
  }
  void TearDown() override {
    SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, OldTimestampFormat);
    QDir::setCurrent(OldDir);
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    TraceWindowTest::TearDown();
  }
  QString OldDir;
  I64 OldTimestampFormat = 0;
  std::map<U64, TEST_OBJDUMP_INSN> Insns;
};
