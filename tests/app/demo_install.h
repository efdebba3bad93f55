// An install folder of a test: the demonstration project and its program's start-up source
// copied into Examples/demo as the build installs them, the core plug-in linked into
// Plugins/Core and the CPU register files into Config/CPU. The test defines DEMO_DIR,
// FIRMWARE_SIM_DIR and TEST_INSTALL_DIR.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/appinfo.h"

class CDemoInstallDir {
public:
  CDemoInstallDir() {
    QDir(Dir.path()).mkpath("Examples/demo");
    QDir(Dir.path()).mkpath("Plugins/Core");
    for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"}) {
      QFile::copy(QStringLiteral(DEMO_DIR "/") + sName, Dir.filePath("Examples/demo/") + sName);
    }
    QFile::copy(QStringLiteral(FIRMWARE_SIM_DIR "/sim_startup.c"),
                Dir.filePath("Examples/demo/sim_startup.c"));
    QFile::link(QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/CorePluginARM.so"),
                Dir.filePath("Plugins/Core/CorePluginARM.so"));
    // The cores' CPU register files, which the project's load checks look for.
    QDir(Dir.path()).mkpath("Config/CPU");
    for (const char* sName : {"cpu_armv6m.xml", "cpu_armv7m.xml"}) {
      QFile::link(QStringLiteral(TEST_INSTALL_DIR "/Config/CPU/") + sName,
                  Dir.filePath("Config/CPU/") + sName);
    }
    APP_SetInstallDir(Dir.path());
  }
  QString Demo(const char* sName) const { return Dir.filePath("Examples/demo/") + sName; }
  QTemporaryDir Dir;
};
