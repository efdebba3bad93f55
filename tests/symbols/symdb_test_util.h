// Shared set-up of the symbol database tests: opening a fixture with the core's alignment,
// the debug lines the build writes, and the fixtures' paths.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "symbols/symdb.h"
#include "tests/elf/elfp_test_util.h"

struct SYMDB_FIXTURE {
  const char* sName; // file name
  bool Arm;          // Thumb code: instruction alignment 2
};

// The -O0 fixtures with DWARF 2 to 5: host C programs and the ARM firmware.
// clang-format off
const SYMDB_FIXTURE SYMDB_aFixtures[] = {
  {"c_dwarf2", false}, {"c_dwarf3", false}, {"c_dwarf4", false}, {"c_dwarf5", false},
  {"thumb_le_dw4.elf", true}, {"thumb_le_dw5.elf", true}, {"thumb_be_dw4.elf", true},
};
// clang-format on

inline std::string SymDbFixturePath(const SYMDB_FIXTURE& f) {
  return f.Arm ? FirmwareFixture(f.sName) : HostFixture(f.sName);
}

// Closes the database after each test and keeps the lines that the build writes to Qt's debug
// stream; warnings and errors fail the test.
class CSymDbTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_Lines.clear();
    s_Bad.clear();
    m_PrevHandler = qInstallMessageHandler(_Handler);
  }
  void TearDown() override {
    ELF_Close();
    qInstallMessageHandler(m_PrevHandler);
    Core::InstAlignment = 1;
    EXPECT_TRUE(s_Bad.isEmpty()) << s_Bad.join("\n").toStdString();
  }
  // Opens a fixture as the device layer would set the core up for it.
  int Open(const SYMDB_FIXTURE& f) {
    Core::InstAlignment = f.Arm ? 2 : 1;
    return ELF_Open(QString::fromStdString(SymDbFixturePath(f)));
  }
  static QStringList s_Lines; // debug lines
  static QStringList s_Bad;   // warnings and errors

private:
  static void _Handler(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
    (Type == QtDebugMsg ? s_Lines : s_Bad).append(Text);
  }
  QtMessageHandler m_PrevHandler = nullptr;
};
inline QStringList CSymDbTest::s_Lines;
inline QStringList CSymDbTest::s_Bad;
