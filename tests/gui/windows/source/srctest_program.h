// A source window test over a firmware program: the ELF file opened as the program, the ARM
// core module loaded and the symbol database built; all closed again after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/platform/probe/probe_test_util.h"

template <typename BASE> class SRCTEST_PROGRAM : public BASE {
protected:
  void SetUp() override {
    SRCTEST_App();
    SYSVAR_Reset();
  }
  // Opens the firmware fixture of that name.
  void Open(const std::string& sName) {
    m_Path = TEST_FirmwarePath(sName);
    ASSERT_NE(TEST_OpenProgram(m_Path, true), nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_Path)), 0); // the symbol database
  }
  void Close() {
    ELF_Close();
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
  }
  void TearDown() override { Close(); }
  std::string m_Path; // of the open program
};
