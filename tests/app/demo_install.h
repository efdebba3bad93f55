// An install folder of a test: the demonstration project and its program's start-up source
// copied into Examples/demo as the build installs them, the core plug-in linked into
// Plugins/Core and the CPU register files into Config/CPU. The test defines DEMO_DIR,
// FIRMWARE_SIM_DIR and TEST_INSTALL_DIR.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/appinfo.h"
#include "tests/support/test_install.h"

class CDemoInstallDir {
public:
  CDemoInstallDir() {
    QDir(Dir.path()).mkpath("Examples/demo");
    for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"}) {
      QFile::copy(QStringLiteral(DEMO_DIR "/") + sName, Dir.filePath("Examples/demo/") + sName);
    }
    QFile::copy(QStringLiteral(FIRMWARE_SIM_DIR "/sim_startup.c"),
                Dir.filePath("Examples/demo/sim_startup.c"));
    TEST_LinkInstallParts(Dir.path(), TEST_INSTALL_DIR);
    APP_SetInstallDir(Dir.path());
  }
  QString Demo(const char* sName) const { return Dir.filePath("Examples/demo/") + sName; }
  QTemporaryDir Dir;
};
